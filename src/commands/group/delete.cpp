/*
 * Deletes a named group: loads the group store, fails through find_group's not-found error before
 * changing anything, erases the entry, saves the store, reports in red and auto-commits.
 */
#include <string>

#include "commands/group/group.hpp"
#include "git/commit.hpp"
#include "ui/paint.hpp"

namespace kestl::commands::group {

Result<void> run_delete(const repo::Repo& repo, const GroupCommand::Delete& command) {
  KESTL_TRY_ASSIGN(repo::Groups groups, repo::load_groups(repo));
  KESTL_TRY(find_group(groups, command.name));
  groups.groups.erase(command.name);
  KESTL_TRY(repo::save_groups(repo, groups));
  print_outcome("Deleted:", ui::k_red, "Group '" + command.name + "' deleted.");
  git::auto_commit(repo, "group delete " + command.name);
  return {};
}

}  // namespace kestl::commands::group
