#include "commands/profile/profile.hpp"

namespace kestl::commands::profile {

Result<void> run_migrate(const repo::Repo&, const ProfileCommand::Migrate&) {
  return Error("kestl profile migrate is not implemented yet");
}

}  // namespace kestl::commands::profile
