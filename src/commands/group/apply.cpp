#include "commands/group/group.hpp"

namespace kestl::commands::group {

Result<void> run_apply(const repo::Repo&, const GroupCommand::Apply&) {
  return Error("kestl group apply is not implemented yet");
}

}  // namespace kestl::commands::group
