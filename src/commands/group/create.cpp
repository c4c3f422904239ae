/*
 * Creates a new group from the given files, saves it and commits. A name already in use is
 * refused.
 */
#include <string>
#include <utility>

#include "commands/group/group.hpp"
#include "git/commit.hpp"
#include "ui/paint.hpp"

namespace kestl::commands::group {

Result<void> run_create(const repo::Repo& repo, const GroupCommand::Create& command) {
  KESTL_TRY_ASSIGN(repo::Groups groups, repo::load_groups(repo));
  // An existing group is never merged into; adding goes through a separate command.
  if (groups.groups.contains(command.name)) {
    return Error("Group '" + command.name + "' already exists. Use `kestl group add` instead.");
  }
  KESTL_TRY_ASSIGN(repo::GroupMembers members, expand_files(repo, command.files));
  // The count is taken before members is moved into the map.
  const std::size_t count = members.size();
  groups.groups.emplace(command.name, std::move(members));
  KESTL_TRY(repo::save_groups(repo, groups));
  print_outcome("Created:", ui::k_green,
                "Group '" + command.name + "' created with " + std::to_string(count) + " file(s).");
  // The commit only runs after the groups were saved.
  git::auto_commit(repo, "group create " + command.name);
  return {};
}

}  // namespace kestl::commands::group
