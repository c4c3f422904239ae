#include "commands/profile/profile.hpp"
#include "commands/profile/transfer.hpp"

namespace kestl::commands::profile {

Result<void> run_add(const repo::Repo& repo, const ProfileCommand::Add& command) {
  return transfer(repo, command, TransferMode::copy);
}

}  // namespace kestl::commands::profile
