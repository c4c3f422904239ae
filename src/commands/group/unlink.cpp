/*
 * Removes the HOME symlinks of a group's members, or with a dry run only reports them, through the
 * FileSystem that make_file_system picks. Members outside HOME, or whose HOME path is not a
 * symlink, are reported as skipped. The first failed removal ends the command and leaves earlier
 * removals in place. The group store is only read here, so nothing is saved or committed.
 */
#include <filesystem>
#include <memory>
#include <string>

#include "commands/group/group.hpp"
#include "link/execute.hpp"
#include "ui/progress.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::commands::group {

Result<void> run_unlink(const repo::Repo& repo, const GroupCommand::Unlink& command) {
  KESTL_TRY_ASSIGN(repo::Groups groups, repo::load_groups(repo));
  KESTL_TRY_ASSIGN(const repo::GroupMembers* const members, find_group(groups, command.name));
  const std::unique_ptr<link::FileSystem> files = link::make_file_system(command.dry_run);
  ui::Progress progress("Unlinking", members->size());
  for (const std::string& member : *members) {
    // The progress step comes before the checks, so skipped members advance it too.
    progress.step(member);
    if (!repo::member_inside_home(member)) {
      report_skipped(member, "outside HOME");
      continue;
    }
    const std::filesystem::path home_path = repo.home / member;
    // A regular file or directory is never removed, only reported as skipped.
    if (!fs::is_symlink(home_path)) {
      report_skipped(member, "not a symlink");
      continue;
    }
    KESTL_TRY(with_context(files->remove_link(home_path),
                           "Failed to remove symlink '" + text::display_path(home_path) + "'"));
    report_done(*files, "Unlinked:", "Would unlink:", member);
  }
  return {};
}

}  // namespace kestl::commands::group
