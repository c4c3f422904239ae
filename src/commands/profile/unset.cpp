#include "commands/profile/profile.hpp"

namespace kestl::commands::profile {

Result<void> run_unset(const repo::Repo&, const ProfileCommand::Unset&) {
  return Error("kestl profile unset is not implemented yet");
}

}  // namespace kestl::commands::profile
