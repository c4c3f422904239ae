#include "commands/profile/profile.hpp"

namespace kestl::commands::profile {

Result<void> run_current(const repo::Repo&, const ProfileCommand::Current&) {
  return Error("kestl profile current is not implemented yet");
}

}  // namespace kestl::commands::profile
