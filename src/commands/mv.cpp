#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "commands/commit.hpp"
#include "commands/handlers.hpp"
#include "link/apply.hpp"
#include "link/execute.hpp"
#include "link/primitives.hpp"
#include "link/targets.hpp"
#include "pick/pick.hpp"
#include "repo/encrypted_items.hpp"
#include "repo/paths.hpp"
#include "repo/scan.hpp"
#include "repo/user_path.hpp"
#include "ui/prompt.hpp"
#include "ui/summary.hpp"
#include "ui/table.hpp"
#include "ui/tense.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::commands {
namespace {

namespace stdfs = std::filesystem;

// One planned move: the file as it is stored now and where it and its link go.
struct Move {
  repo::ManagedFile file;
  stdfs::path storage;
  stdfs::path new_rel;
  stdfs::path new_source;
  stdfs::path old_home;
  stdfs::path new_home;
  std::vector<std::string> secrets;      // the list of secrets as it is
  std::vector<std::string> new_secrets;  // as it is once the file has moved
};

Result<repo::ManagedFile> choose_file(link::Workspace& workspace, const MvCommand& command) {
  std::string source;
  if (command.source) {
    source = *command.source;
  } else {
    KESTL_TRY_ASSIGN(source, pick::pick_file(workspace.repo(), std::nullopt,
                                             "Select a file\n-------------\n", false));
  }
  KESTL_TRY_ASSIGN(const link::TargetResolution resolution,
                   link::resolve_target(workspace, source, std::nullopt));
  if (const auto* found = std::get_if<link::TargetResolution::File>(&resolution.outcome)) {
    return found->file;
  }
  return Error("Cannot move directory target: " + source);
}

// The storage directory that holds the file: its source without the rel part. Taken from the
// source rather than the profile name, so files of the older layouts stay where they are kept.
stdfs::path storage_of(const repo::ManagedFile& file) {
  stdfs::path storage = file.source;
  const stdfs::path rel = file.rel;
  for (auto part = rel.begin(); part != rel.end(); ++part) {
    storage = storage.parent_path();
  }
  return storage;
}

// A destination with a "/" is a path like any other typed location; a bare name renames the file
// in its directory. Either way it must stay in HOME and out of the repository: a rel that leaves
// HOME would carry the source out of its storage, and a link inside the repository would be
// stored as if it were a managed file.
Result<stdfs::path> destination_rel(const repo::Repo& repo, const stdfs::path& old_rel,
                                    const std::string& dest) {
  const stdfs::path home_path =
      dest.find('/') != std::string::npos
          ? repo::expand_path(dest)
          : repo::normalize_path(repo.home / old_rel.parent_path() / dest);
  const auto rel = repo::home_relative(home_path, repo.home);
  if (!rel || rel->empty()) {
    return Error("Destination must be inside your HOME directory.\nHOME: " +
                 text::display_path(repo.home) + "\nDEST: " + text::display_path(home_path));
  }
  if (repo::is_inside_home(home_path, repo.root)) {
    return Error("Cannot move to a path inside the repository: " + text::display_path(home_path));
  }
  return *rel;
}

// Every check that can refuse the move, made before anything changes.
Result<Move> plan_move(const repo::Repo& repo, repo::ManagedFile file, const std::string& dest) {
  KESTL_TRY_ASSIGN(stdfs::path new_rel, destination_rel(repo, file.rel, dest));
  if (new_rel == file.rel) {
    return Error("Source and destination are the same: " + text::display_path(new_rel));
  }
  if (!repo::reported_in_storage(new_rel)) {
    return Error("Cannot move to " + text::display_path(new_rel) +
                 ": kestl never lists a file of that name, so it would be lost from view.");
  }
  stdfs::path storage = storage_of(file);
  stdfs::path new_source = storage / new_rel;
  KESTL_TRY_ASSIGN(const fs::FileKind in_repo, fs::kind_of(new_source));
  if (in_repo != fs::FileKind::missing) {
    return Error("Destination already exists in repo: " + text::display_path(new_source));
  }
  stdfs::path new_home = repo.home / new_rel;
  KESTL_TRY_ASSIGN(const fs::FileKind in_home, fs::kind_of(new_home));
  if (in_home != fs::FileKind::missing && !link::link_points_exactly_to(new_home, new_source)) {
    return Error("Destination already exists in HOME and is not managed by Kestl: " +
                 text::display_path(new_home));
  }
  stdfs::path old_home = repo.home / file.rel;
  KESTL_TRY_ASSIGN(std::vector<std::string> secrets,
                   with_context(repo::read_encrypted_items(repo::encrypted_items_path(repo.root)),
                                "Failed to read .kestl/encrypted-items"));
  std::vector<std::string> new_secrets =
      repo::entries_after_move(secrets, file.rel, new_rel.string());
  return Move{std::move(file),     std::move(storage),  std::move(new_rel), std::move(new_source),
              std::move(old_home), std::move(new_home), std::move(secrets), std::move(new_secrets)};
}

Result<void> link_new_home(link::FileSystem& files, const Move& move) {
  KESTL_TRY_ASSIGN(const fs::FileKind kind, fs::kind_of(move.new_home));
  if (kind != fs::FileKind::missing) {
    return {};
  }
  KESTL_TRY(files.make_parents(move.new_home));
  return files.link(move.new_source, move.new_home);
}

Result<void> move_source(link::FileSystem& files, const Move& move) {
  KESTL_TRY(files.make_parents(move.new_source));
  return files.move(move.file.source, move.new_source);
}

// Moves the source, and a working link with it, so that a failure at any step leaves the file
// reachable from HOME: the new link is made before the old one goes, and when it cannot be made
// the source is moved back under its old link.
Result<void> carry_out(link::Workspace& workspace, link::FileSystem& files, const Move& move) {
  const bool was_linked = link::link_points_exactly_to(move.old_home, move.file.source);
  const std::string new_source = text::display_path(move.new_source);
  if (auto moved = move_source(files, move); !moved) {
    files.prune_empty_parents(move.storage, move.new_rel);
    return std::move(moved).error().wrap("Failed to move " + text::display_path(move.file.source) +
                                         " to " + new_source);
  }
  if (was_linked) {
    if (auto linked = link_new_home(files, move); !linked) {
      const std::string context = "Failed to link " + text::display_path(move.new_home);
      if (!files.move(move.new_source, move.file.source)) {
        return std::move(linked).error().wrap(context + "; the file is now stored at " +
                                              new_source);
      }
      files.prune_empty_parents(move.storage, move.new_rel);
      return std::move(linked).error().wrap(context);
    }
    KESTL_TRY(with_context(files.remove_link(move.old_home),
                           "Failed to remove the old link " + text::display_path(move.old_home)));
  }
  files.prune_empty_parents(move.storage, move.file.rel);
  return link::apply_links(workspace, files, link::ApplyOptions{.quiet = true});
}

// carry_out with a secret's entry following the file. The list changes first: the other way
// round, a failure in between would leave the moved copy unlisted, and the next commit would take
// its plain content. When the file is still where it was after a failure, the old list comes back.
Result<void> carry_out_listed(link::Workspace& workspace, link::FileSystem& files,
                              const Move& move) {
  const repo::Repo& repo = workspace.repo();
  if (move.new_secrets == move.secrets) {
    return carry_out(workspace, files, move);
  }
  const stdfs::path list = repo::encrypted_items_path(repo.root);
  KESTL_TRY(files.write_control_file(list, repo::render_encrypted_items(move.new_secrets)));
  Result<void> moved = carry_out(workspace, files, move);
  if (!moved &&
      fs::kind_of(move.file.source).value_or(fs::FileKind::missing) != fs::FileKind::missing) {
    // Should this write fail too, the move's error is still the one reported.
    static_cast<void>(files.write_control_file(list, repo::render_encrypted_items(move.secrets)));
  }
  return moved;
}

}  // namespace

Result<void> run_mv(const repo::Repo& repo, const MvCommand& command) {
  link::Workspace workspace(repo);
  KESTL_TRY_ASSIGN(repo::ManagedFile file, choose_file(workspace, command));
  std::string dest;
  if (command.dest) {
    dest = *command.dest;
  } else {
    KESTL_TRY_ASSIGN(dest, ui::ask_non_blank_text("New (path | name)"));
  }
  KESTL_TRY_ASSIGN(const Move move, plan_move(repo, std::move(file), dest));
  const std::string from = text::display_path(move.file.rel);
  const std::string to = text::display_path(move.new_rel);
  const std::unique_ptr<link::FileSystem> files = link::make_file_system(command.dry_run);
  KESTL_TRY(carry_out_listed(workspace, *files, move));
  const ui::ActionRow row{std::string(ui::in_tense(files->tense(), "Moved", "Would move")),
                          from + " \u2192 " + to};
  ui::print_action_table({row}, command.quiet);
  ui::print_summary(ui::Moved{1, 0}, files->tense(), command.quiet);
  commit_if_done(repo, *files, "mv " + from + " " + to);
  return {};
}

}  // namespace kestl::commands
