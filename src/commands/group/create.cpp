#include "commands/group/group.hpp"

namespace kestl::commands::group {

Result<void> run_create(const repo::Repo&, const GroupCommand::Create&) {
  return Error("kestl group create is not implemented yet");
}

}  // namespace kestl::commands::group
