/*
 * Removes from a group every member that equals, or lies below, a path the FILES arguments may
 * mean. Each argument is first stripped of a repository prefix and then expanded into all of its
 * HOME-relative candidates. A member is removed when it matches any candidate. The count is
 * reported even when it is zero, and the store is saved and committed either way.
 */
#include <string>
#include <vector>

#include "commands/group/group.hpp"
#include "git/commit.hpp"
#include "repo/user_path.hpp"
#include "ui/paint.hpp"
#include "util/text.hpp"

namespace kestl::commands::group {
namespace {

// Every HOME-relative text the arguments may mean, repository paths reduced first.
Result<std::vector<std::string>> removal_paths(const repo::Repo& repo,
                                               const std::vector<std::string>& files) {
  std::vector<std::string> paths;
  for (const std::string& file : files) {
    // A path given inside the repository is reduced first, so it matches the same members as its
    // HOME form.
    const std::filesystem::path reduced = repo::split_repository_path(repo.root, file);
    // One argument can stand for several candidates, and all of them count, so a single argument
    // may remove members under more than one path.
    KESTL_TRY_ASSIGN(const auto candidates, repo::home_candidates(repo.home, reduced.native()));
    for (const std::filesystem::path& candidate : candidates) {
      paths.push_back(text::to_utf8_lossy(candidate.native()));
    }
  }
  return paths;
}

// Whether the member is one of the paths or lies below one of them.
bool removed_by(const std::string& member, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    // The "/" keeps siblings apart: for the path ".config/nvim", ".config/nvim/init.lua" is
    // removed but ".config/nvim2" is kept.
    if (member == path || member.starts_with(path + "/")) {
      return true;
    }
  }
  return false;
}

}  // namespace

Result<void> run_rm(const repo::Repo& repo, const GroupCommand::Rm& command) {
  KESTL_TRY_ASSIGN(repo::Groups groups, repo::load_groups(repo));
  KESTL_TRY_ASSIGN(repo::GroupMembers* const members, find_group(groups, command.name));
  KESTL_TRY_ASSIGN(const std::vector<std::string> paths, removal_paths(repo, command.files));
  // erase_if returns how many members it removed, which the message reports.
  const std::size_t removed = std::erase_if(
      *members, [&paths](const std::string& member) { return removed_by(member, paths); });
  KESTL_TRY(repo::save_groups(repo, groups));
  print_outcome("Updated:", ui::k_green,
                std::to_string(removed) + " file(s) removed from group '" + command.name + "'.");
  git::auto_commit(repo, "group remove " + command.name);
  return {};
}

}  // namespace kestl::commands::group
