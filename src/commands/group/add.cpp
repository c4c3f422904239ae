#include "commands/group/group.hpp"

namespace kestl::commands::group {

Result<void> run_add(const repo::Repo&, const GroupCommand::Add&) {
  return Error("kestl group add is not implemented yet");
}

}  // namespace kestl::commands::group
