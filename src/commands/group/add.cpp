#include <string>
#include <vector>

#include "commands/group/group.hpp"
#include "git/commit.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"
#include "ui/prompt.hpp"
#include "util/text.hpp"

namespace kestl::commands::group {
namespace {

// The paths the user picks in the desktop's file dialog, opened in the repository, or else types
// at the prompt; none when the dialog is dismissed or the answer is blank. Repository paths read
// as the managed files they hold when the paths are expanded.
Result<std::vector<std::string>> chosen_paths(const repo::Repo& repo) {
  if (ui::has_graphical_display() && ui::file_dialog_available()) {
    auto chosen = ui::choose_files_in_dialog(repo.root);
    if (!chosen && chosen.error().is_cancelled()) {
      return std::vector<std::string>{};
    }
    return chosen;
  }
  KESTL_TRY_ASSIGN(const std::string answer, ui::ask_text("File path (relative to HOME)"));
  const std::string_view typed = text::trim(answer);
  if (typed.empty()) {
    return std::vector<std::string>{};
  }
  return std::vector<std::string>{std::string(typed)};
}

}  // namespace

Result<void> run_add(const repo::Repo& repo, const GroupCommand::Add& command) {
  std::vector<std::string> paths = command.files;
  if (paths.empty()) {
    // Nobody is asked to choose files for a group that does not exist.
    KESTL_TRY_ASSIGN(repo::Groups groups, repo::load_groups(repo));
    KESTL_TRY(find_group(groups, command.name));
    KESTL_TRY_ASSIGN(paths, chosen_paths(repo));
    if (paths.empty()) {
      ui::write_out("No files selected.\n");
      return {};
    }
  }
  KESTL_TRY_ASSIGN(const repo::GroupMembers expanded, expand_files(repo, paths));
  KESTL_TRY_ASSIGN(repo::Groups groups, repo::load_groups(repo));
  KESTL_TRY_ASSIGN(repo::GroupMembers* const members, find_group(groups, command.name));
  std::size_t added = 0;
  for (const std::string& member : expanded) {
    added += members->insert(member).second ? 1 : 0;
  }
  KESTL_TRY(repo::save_groups(repo, groups));
  print_outcome("Updated:", ui::k_green,
                std::to_string(added) + " file(s) added to group '" + command.name + "'.");
  git::auto_commit(repo, "group add " + command.name);
  return {};
}

}  // namespace kestl::commands::group
