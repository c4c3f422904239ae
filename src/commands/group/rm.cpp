#include "commands/group/group.hpp"

namespace kestl::commands::group {

Result<void> run_rm(const repo::Repo&, const GroupCommand::Rm&) {
  return Error("kestl group rm is not implemented yet");
}

}  // namespace kestl::commands::group
