#include <filesystem>
#include <optional>
#include <string>

#include "commands/profile/profile.hpp"
#include "git/commit.hpp"
#include "link/storage_dirs.hpp"
#include "repo/storage.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::commands::profile {
namespace {

namespace stdfs = std::filesystem;

// Copies each regular file of the profile directory that the shared storage lacks into it,
// reporting every copy. It runs before anything is removed, so a failed copy loses nothing.
Result<void> restore_to_common(const stdfs::path& profile_dir, const stdfs::path& common) {
  for (const stdfs::path& rel : fs::regular_files_below(profile_dir)) {
    const stdfs::path counterpart = common / rel;
    if (fs::exists(counterpart)) {
      continue;
    }
    KESTL_TRY(fs::create_directories(counterpart.parent_path()));
    KESTL_TRY(fs::copy_file(profile_dir / rel, counterpart));
    ui::write_out(ui::report_line(ui::style("Restored:", ui::k_green), text::display_path(rel)));
  }
  return {};
}

}  // namespace

Result<void> run_del(link::Workspace& workspace, const ProfileCommand::Del& command) {
  const repo::Repo& repo = workspace.repo();
  const std::string& name = command.name;
  KESTL_TRY(repo::check_new_profile_name(name));
  KESTL_TRY_ASSIGN(repo::Profiles * profiles, workspace.profiles_to_change());
  KESTL_TRY(repo::require_profile(*profiles, name));
  profiles->profiles.erase(name);
  // A profile directory reached through a link is left where it is, with a warning: its files
  // lie outside the repository.
  const std::optional<stdfs::path> dir =
      link::storage_dir_to_walk(repo.root, repo::Storage::parse(name));
  const bool has_dir = dir && fs::exists(*dir);
  if (has_dir) {
    KESTL_TRY_ASSIGN(const stdfs::path common,
                     repo::Storage::no_profile().directory_to_change(repo.root));
    KESTL_TRY(restore_to_common(*dir, common));
  }
  if (profiles->active == name) {
    profiles->active.reset();
  }
  if (has_dir) {
    KESTL_TRY(fs::remove_path(*dir));
  }
  return save_and_relink(
      workspace,
      ui::result_line(ui::style_bold("Deleted:", ui::k_red), "Profile '" + name + "' deleted."),
      "profile delete " + name);
}

}  // namespace kestl::commands::profile
