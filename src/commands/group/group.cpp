#include "commands/group/group.hpp"

#include "commands/handlers.hpp"
#include "util/overloaded.hpp"

namespace kestl::commands {

Result<void> run_group(const repo::Repo& repo, const GroupCommand& command) {
  using namespace group;
  return std::visit(
      Overloaded{
          [&](const GroupCommand::Create& c) { return run_create(repo, c); },
          [&](const GroupCommand::Add& c) { return run_add(repo, c); },
          [&](const GroupCommand::Rm& c) { return run_rm(repo, c); },
          [&](const GroupCommand::Delete& c) { return run_delete(repo, c); },
          [&](const GroupCommand::Rename& c) { return run_rename(repo, c); },
          [&](const GroupCommand::List& c) { return run_list(repo, c); },
          [&](const GroupCommand::Apply& c) { return run_apply(repo, c); },
          [&](const GroupCommand::Unlink& c) { return run_unlink(repo, c); },
      },
      command.action);
}

}  // namespace kestl::commands
