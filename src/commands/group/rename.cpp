/*
 * Renames a group after asking for any name that was not given, moving its members to the new key
 * before the store is saved and committed.
 */
#include <string>
#include <utility>

#include "commands/group/group.hpp"
#include "git/commit.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"
#include "ui/prompt.hpp"

namespace kestl::commands::group {

Result<void> run_rename(const repo::Repo& repo, const GroupCommand::Rename& command) {
  KESTL_TRY_ASSIGN(const std::string from,
                   ui::given_or_asked_name(command.from, "Enter current group name"));
  KESTL_TRY_ASSIGN(const std::string to,
                   ui::given_or_asked_name(command.to, "Enter new group name"));
  // Equal names return before the store is loaded, so even an unknown name passes silently here.
  if (from == to) {
    ui::write_out(ui::style("Source and destination are the same.", ui::k_dim) + "\n");
    return {};
  }
  KESTL_TRY_ASSIGN(repo::Groups groups, repo::load_groups(repo));
  KESTL_TRY_ASSIGN(repo::GroupMembers* const members, find_group(groups, from));
  // Without this check, the erase followed by emplace would lose the moved members, because
  // emplace leaves an existing key untouched.
  if (groups.groups.contains(to)) {
    return Error("Group '" + to + "' already exists.");
  }
  // The members are moved out first because `members` points into the entry that is erased next.
  repo::GroupMembers moved = std::move(*members);
  groups.groups.erase(from);
  groups.groups.emplace(to, std::move(moved));
  KESTL_TRY(repo::save_groups(repo, groups));
  print_outcome("Renamed:", ui::k_green, "Group '" + from + "' renamed to '" + to + "'.");
  git::auto_commit(repo, "group rename " + from + " " + to);
  return {};
}

}  // namespace kestl::commands::group
