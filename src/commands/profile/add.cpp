#include "commands/profile/profile.hpp"

namespace kestl::commands::profile {

Result<void> run_add(const repo::Repo&, const ProfileCommand::Add&) {
  return Error("kestl profile add is not implemented yet");
}

}  // namespace kestl::commands::profile
