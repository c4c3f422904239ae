#include "commands/profile/profile.hpp"

namespace kestl::commands::profile {

Result<void> run_list(const repo::Repo&, const ProfileCommand::List&) {
  return Error("kestl profile list is not implemented yet");
}

}  // namespace kestl::commands::profile
