#include "commands/group/group.hpp"

namespace kestl::commands::group {

Result<void> run_delete(const repo::Repo&, const GroupCommand::Delete&) {
  return Error("kestl group delete is not implemented yet");
}

}  // namespace kestl::commands::group
