#include "commands/profile/profile.hpp"

namespace kestl::commands::profile {

Result<void> run_del(const repo::Repo&, const ProfileCommand::Del&) {
  return Error("kestl profile del is not implemented yet");
}

}  // namespace kestl::commands::profile
