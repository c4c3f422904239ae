#include "commands/profile/profile.hpp"

namespace kestl::commands::profile {

Result<void> run_rename(const repo::Repo&, const ProfileCommand::Rename&) {
  return Error("kestl profile rename is not implemented yet");
}

}  // namespace kestl::commands::profile
