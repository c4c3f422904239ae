#include "commands/profile/profile.hpp"

namespace kestl::commands::profile {

Result<void> run_mv(const repo::Repo&, const ProfileCommand::Mv&) {
  return Error("kestl profile mv is not implemented yet");
}

}  // namespace kestl::commands::profile
