/*
 * Prints the store's profiles: the one asked for, or else all of them in the map's byte order.
 * Each gets a heading with its name, an active marker and its description. The short view appends
 * a count of the regular files below the profile's storage directory. The long view lists those
 * files and then, for each, the profiles whose directory also holds something at that path. The
 * text goes to the pager or straight out.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/profile/profile.hpp"
#include "link/primitives.hpp"
#include "link/storage_dirs.hpp"
#include "repo/storage.hpp"
#include "ui/pager.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::commands::profile {
namespace {

namespace stdfs = std::filesystem;

// "  {name}[ (active)] — {description}", without the line's end.
std::string heading(const repo::Profiles& profiles, const std::string& name) {
  std::string line = "  " + ui::style(name, ui::k_cyan);
  if (profiles.active == name) {
    line += ui::style_bold(" (active)", ui::k_green);
  }
  const auto& description = profiles.profiles.at(name).description;
  return line + " \u2014 " + description.value_or("no description");
}

// The profiles of the store whose directory holds something at `rel`, in byte order (the map's).
std::string variants_of(const repo::Repo& repo, const repo::Profiles& profiles,
                        const stdfs::path& rel) {
  std::string names;
  for (const auto& entry : profiles.profiles) {
    const repo::Storage storage = repo::Storage::parse(entry.first);
    // A profile whose directory is reached through a link is never named, even when the path
    // exists there. The profile being listed names itself whenever its own directory holds the
    // file.
    if (!storage.link_on_way(repo.root) && fs::exists(storage.directory(repo.root) / rel)) {
      names += (names.empty() ? "" : ", ") + entry.first;
    }
  }
  return names;
}

// Every file appears twice: once plainly, then again dimmed with its variants, so a profile of n
// files gives 2n lines.
std::string file_lines(const repo::Repo& repo, const repo::Profiles& profiles,
                       const std::vector<stdfs::path>& files) {
  if (files.empty()) {
    return "    (no files)\n";
  }
  std::string out;
  for (const stdfs::path& rel : files) {
    out += "    " + text::display_path(rel) + "\n";
  }
  for (const stdfs::path& rel : files) {
    out += "    " + ui::style(text::display_path(rel), ui::k_dim) +
           " variants: " + variants_of(repo, profiles, rel) + "\n";
  }
  return out;
}

std::string entry(const repo::Repo& repo, const repo::Profiles& profiles, const std::string& name,
                  bool long_view) {
  const std::optional<stdfs::path> dir =
      link::storage_dir_to_walk(repo.root, repo::Storage::parse(name));
  // Without a directory to walk, the profile counts as empty, e.g. "[0 file(s)]", or "(no files)"
  // in the long view.
  const std::vector<stdfs::path> files =
      dir ? fs::regular_files_below(*dir) : std::vector<stdfs::path>{};
  if (!long_view) {
    return heading(profiles, name) + " [" + std::to_string(files.size()) + " file(s)]\n";
  }
  return heading(profiles, name) + "\n" + file_lines(repo, profiles, files);
}

// The profile asked for, or else every profile of the store in byte order (the map's).
Result<std::vector<std::string>> listed_names(const repo::Profiles& profiles,
                                              const std::optional<std::string>& name) {
  if (name) {
    KESTL_TRY(repo::require_profile(profiles, *name));
    return std::vector<std::string>{*name};
  }
  std::vector<std::string> names;
  for (const auto& profile : profiles.profiles) {
    names.push_back(profile.first);
  }
  return names;
}

}  // namespace

Result<void> run_list(link::Workspace& workspace, const ProfileCommand::List& command) {
  const repo::Repo& repo = workspace.repo();
  // The name is checked before the store is read, so a malformed name fails without loading
  // profiles.
  if (command.name) {
    KESTL_TRY(repo::check_new_profile_name(*command.name));
  }
  KESTL_TRY_ASSIGN(const repo::Profiles* store, workspace.profiles());
  const repo::Profiles& profiles = *store;
  // Only the full listing reports an empty store; a named profile goes on to listed_names, which
  // checks it with require_profile.
  if (!command.name && profiles.profiles.empty()) {
    ui::write_out(ui::style("No profiles defined.", ui::k_dim) + "\n");
    return {};
  }
  KESTL_TRY_ASSIGN(const std::vector<std::string> names, listed_names(profiles, command.name));
  std::string text;
  for (const std::string& name : names) {
    text += entry(repo, profiles, name, command.long_view);
  }
  // The whole text is built first, so the pager gets it in one piece.
  if (command.less) {
    ui::show_in_pager(text);
  } else {
    ui::write_out(text);
  }
  return {};
}

}  // namespace kestl::commands::profile
