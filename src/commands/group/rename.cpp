#include "commands/group/group.hpp"

namespace kestl::commands::group {

Result<void> run_rename(const repo::Repo&, const GroupCommand::Rename&) {
  return Error("kestl group rename is not implemented yet");
}

}  // namespace kestl::commands::group
