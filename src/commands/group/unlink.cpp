#include "commands/group/group.hpp"

namespace kestl::commands::group {

Result<void> run_unlink(const repo::Repo&, const GroupCommand::Unlink&) {
  return Error("kestl group unlink is not implemented yet");
}

}  // namespace kestl::commands::group
