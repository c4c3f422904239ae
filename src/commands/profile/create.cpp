#include "commands/profile/profile.hpp"

namespace kestl::commands::profile {

Result<void> run_create(const repo::Repo&, const ProfileCommand::Create&) {
  return Error("kestl profile create is not implemented yet");
}

}  // namespace kestl::commands::profile
