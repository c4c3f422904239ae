#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "commands/profile/profile.hpp"
#include "git/commit.hpp"
#include "link/execute.hpp"
#include "repo/storage.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"
#include "ui/prompt.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::commands::profile {
namespace {

namespace stdfs = std::filesystem;

// The text trimmed, or nothing when that leaves it empty.
std::optional<std::string> non_blank(std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  if (trimmed.empty()) {
    return std::nullopt;
  }
  return std::string(trimmed);
}

// Whether a name argument is missing or blank, so that it has to be asked for.
bool will_ask(const std::optional<std::string>& given) {
  return !given || !non_blank(*given);
}

// The renamed profile's description: the given one (a blank one clears it); else, when the user is
// at the prompts already, the answer to "Enter description", with Enter keeping the old one; else
// the old one.
Result<std::optional<std::string>> new_description(const std::optional<std::string>& given,
                                                   const std::optional<std::string>& old,
                                                   bool interactive) {
  if (given) {
    return non_blank(*given);
  }
  if (!interactive) {
    return old;
  }
  const std::string prompt =
      old && !old->empty() ? "Enter description [" + *old + "]" : "Enter description";
  KESTL_TRY_ASSIGN(const std::string answer, ui::ask_text(prompt));
  if (std::optional<std::string> typed = non_blank(answer)) {
    return typed;
  }
  return old;
}

// The names a rename goes between, given or asked for.
struct Names {
  std::string from;
  std::string to;
};

Result<Names> rename_names(const ProfileCommand::Rename& command) {
  KESTL_TRY_ASSIGN(std::string from,
                   ui::given_or_asked_name(command.from, "Enter current profile name"));
  KESTL_TRY_ASSIGN(std::string to, ui::given_or_asked_name(command.to, "Enter new profile name"));
  KESTL_TRY(repo::check_new_profile_name(from));
  KESTL_TRY(repo::check_created_profile_name(to));
  return Names{std::move(from), std::move(to)};
}

// The directories a profile's files move between.
struct StorageMove {
  stdfs::path from_dir;
  stdfs::path to_dir;
};

// Where the profile's files go, once the new name is known to be free in the store and on disk.
Result<StorageMove> plan_move(const repo::Repo& repo, const repo::Profiles& profiles,
                              const Names& names) {
  if (profiles.profiles.contains(names.to)) {
    return Error("Profile '" + names.to + "' already exists.");
  }
  const repo::Storage to_storage = repo::Storage::parse(names.to);
  KESTL_TRY_ASSIGN(const fs::FileKind at_to, fs::kind_of(to_storage.directory(repo.root)));
  if (at_to != fs::FileKind::missing) {
    return Error("Profile directory '" + text::display_path(to_storage.directory(repo.root)) +
                 "' already exists.");
  }
  KESTL_TRY_ASSIGN(stdfs::path from_dir,
                   repo::Storage::parse(names.from).directory_to_change(repo.root));
  KESTL_TRY_ASSIGN(stdfs::path to_dir, to_storage.directory_to_change(repo.root));
  return StorageMove{std::move(from_dir), std::move(to_dir)};
}

// Gives the profile's files their new directory; a profile without a directory gets an empty one.
Result<void> move_storage(const StorageMove& move) {
  KESTL_TRY_ASSIGN(const fs::FileKind kind, fs::kind_of(move.from_dir));
  if (kind == fs::FileKind::missing) {
    return fs::create_directories(move.to_dir);
  }
  return fs::move(move.from_dir, move.to_dir);
}

// Renames the profile in the store, as the active one too; whether it was the active one.
Result<bool> rename_in_store(link::Workspace& workspace, repo::Profiles& profiles,
                             const Names& names, std::optional<std::string> description) {
  profiles.profiles.erase(names.from);
  profiles.profiles[names.to] = repo::ProfileDef{std::move(description)};
  const bool was_active = profiles.active == names.from;
  if (was_active) {
    profiles.active = names.to;
  }
  KESTL_TRY(workspace.save_profiles());
  return was_active;
}

}  // namespace

Result<void> run_rename(link::Workspace& workspace, const ProfileCommand::Rename& command) {
  const repo::Repo& repo = workspace.repo();
  const bool interactive = will_ask(command.from) || will_ask(command.to);
  KESTL_TRY_ASSIGN(const Names names, rename_names(command));
  const std::string& from = names.from;
  const std::string& to = names.to;
  if (from == to) {
    ui::write_out(ui::style("Source and destination are the same.", ui::k_dim) + "\n");
    return {};
  }
  KESTL_TRY_ASSIGN(repo::Profiles * profiles, workspace.profiles_to_change());
  KESTL_TRY(repo::require_profile(*profiles, from));
  KESTL_TRY_ASSIGN(const StorageMove move, plan_move(repo, *profiles, names));
  // Asked before anything changes, so that a cancelled prompt leaves the repository as it was.
  KESTL_TRY_ASSIGN(
      std::optional<std::string> description,
      new_description(command.description, profiles->profiles.at(from).description, interactive));
  KESTL_TRY(move_storage(move));
  KESTL_TRY_ASSIGN(const bool was_active,
                   rename_in_store(workspace, *profiles, names, std::move(description)));
  ui::write_out(ui::result_line(ui::style_bold("Renamed:", ui::k_green),
                                "Profile '" + from + "' renamed to '" + to + "'."));
  if (was_active) {
    KESTL_TRY(relink_home(workspace, *link::make_file_system(false)));
  }
  git::auto_commit(repo, "profile rename " + from + " " + to);
  return {};
}

}  // namespace kestl::commands::profile
