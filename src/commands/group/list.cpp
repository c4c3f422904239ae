#include "commands/group/group.hpp"

namespace kestl::commands::group {

Result<void> run_list(const repo::Repo&, const GroupCommand::List&) {
  return Error("kestl group list is not implemented yet");
}

}  // namespace kestl::commands::group
