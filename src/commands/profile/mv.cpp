#include "commands/profile/profile.hpp"
#include "commands/profile/transfer.hpp"

namespace kestl::commands::profile {

Result<void> run_mv(const repo::Repo& repo, const ProfileCommand::Mv& command) {
  return transfer(repo, command, TransferMode::move);
}

}  // namespace kestl::commands::profile
