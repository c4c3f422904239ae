#include "commands/profile/profile.hpp"

namespace kestl::commands::profile {

Result<void> run_set(const repo::Repo&, const ProfileCommand::Set&) {
  return Error("kestl profile set is not implemented yet");
}

}  // namespace kestl::commands::profile
