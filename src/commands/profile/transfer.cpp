#include "commands/profile/transfer.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "commands/commit.hpp"
#include "commands/profile/profile.hpp"
#include "link/clean_storages.hpp"
#include "link/execute.hpp"
#include "repo/paths.hpp"
#include "repo/profile_store.hpp"
#include "repo/scan.hpp"
#include "repo/storage.hpp"
#include "repo/user_path.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"
#include "ui/progress.hpp"
#include "ui/tense.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::commands::profile {
namespace {

namespace stdfs = std::filesystem;

// One side of a transfer: a storage and its directory. The root storage's directory is the
// repository root itself, beside the repository's own entries.
struct End {
  repo::Storage storage;
  stdfs::path dir;
};

struct Ends {
  End from;
  End to;
};

// What the two commands say about their work.
struct Verb {
  std::string_view word;         // in the commit message
  std::string_view label;        // on each transferred file's line
  std::string_view would_label;  // the same in a dry run, always cyan
  int colour;
};

const Verb& verb_of(TransferMode mode) {
  static constexpr Verb k_copy{"add", "Added", "Would add", ui::k_green};
  static constexpr Verb k_move{"mv", "Moved", "Would move", ui::k_cyan};
  return mode == TransferMode::copy ? k_copy : k_move;
}

// The paths to transfer, relative to FROM's storage root, in the order chosen and each once.
class Selection {
 public:
  explicit Selection(bool into_root) : into_root_(into_root) {}

  // Adds `rel` unless it is already chosen. A path read from the repository root, or headed
  // for it, is passed over when it names the repository's own entries: those are no variants,
  // and moving them would take the repository apart.
  void add(stdfs::path rel, bool from_root) {
    if ((from_root || into_root_) && !rel.empty() && is_repository_entry(rel.begin()->native())) {
      return;
    }
    if (seen_.insert(rel).second) {
      paths_.push_back(std::move(rel));
    }
  }

  const std::vector<stdfs::path>& paths() const { return paths_; }

 private:
  bool into_root_;
  std::vector<stdfs::path> paths_;
  std::set<stdfs::path> seen_;
};

// What a -f argument names below its storage, read as targets are read: a repository path loses
// its storage, whichever storage that is, and "profiles/<name>" alone stands for that storage's
// whole directory.
std::string below_storage(const repo::Repo& repo, const std::string& typed) {
  const repo::TargetText read = repo::read_target_text(repo.root, repo.home, typed);
  return read.whole_storage ? std::string() : read.home_text;
}

// Selects what one -f argument names: a path of FROM's storage (or, failing that, of the
// repository), a directory standing for every regular file below it.
Result<void> select_typed(const repo::Repo& repo, const End& from, const std::string& typed,
                          Selection& selection) {
  // Taken as it is, a path that escapes HOME would reach past the storages and carry files from
  // outside the repository.
  const auto readings = repo::home_candidates(repo.home, below_storage(repo, typed));
  if (!readings) {
    return Error("Path is not inside HOME: " + typed);
  }
  const auto found = std::find_if(readings->begin(), readings->end(), [&](const stdfs::path& rel) {
    return fs::exists(from.dir / rel) || fs::exists(repo.root / rel);
  });
  const stdfs::path& rel = found == readings->end() ? readings->front() : *found;
  const stdfs::path examined = fs::exists(from.dir / rel) ? from.dir / rel : repo.root / rel;
  KESTL_TRY(repo::check_reached_directly(repo.root, examined));
  KESTL_TRY_ASSIGN(const fs::FileKind kind, fs::kind_of(examined));
  if (kind != fs::FileKind::directory) {
    selection.add(rel, from.storage.is_root());
    return {};
  }
  // home_relative serves any base: it is the whole-component prefix test.
  const std::optional<stdfs::path> in_from = repo::home_relative(examined, from.dir);
  const stdfs::path prefix = in_from.value_or(rel);
  std::vector<stdfs::path> below = fs::regular_files_below(examined);
  std::sort(below.begin(), below.end(), repo::path_less);
  for (const stdfs::path& file : below) {
    selection.add(prefix / file, from.storage.is_root() || !in_from);
  }
  return {};
}

// The paths `files` names, or without any every managed file of FROM's storage.
Result<Selection> select_paths(const repo::Repo& repo, const Ends& ends,
                               const std::vector<std::string>& files) {
  Selection selection(ends.to.storage.is_root());
  if (files.empty()) {
    KESTL_TRY_ASSIGN(const std::vector<repo::ManagedFile> managed,
                     repo::scan_repository(repo.root));
    for (const repo::ManagedFile& file : managed) {
      if (file.profile == ends.from.storage.name()) {
        selection.add(file.rel, ends.from.storage.is_root());
      }
    }
    return selection;
  }
  for (const std::string& typed : files) {
    KESTL_TRY(select_typed(repo, ends.from, typed, selection));
  }
  return selection;
}

bool skipped(const stdfs::path& rel, std::string_view reason) {
  ui::write_out(
      ui::report_line("Skipped:", text::display_path(rel) + " (" + std::string(reason) + ")"));
  return false;
}

// Copies or moves FROM's `rel` to TO, never over anything already there. True when it did.
Result<bool> transfer_file(const repo::Repo& repo, link::FileSystem& files, const Ends& ends,
                           TransferMode mode, const stdfs::path& rel) {
  const stdfs::path source = ends.from.dir / rel;
  const stdfs::path dest = ends.to.dir / rel;
  for (const stdfs::path& path : {source, dest}) {
    KESTL_TRY(repo::check_reached_directly(repo.root, path));
  }
  KESTL_TRY_ASSIGN(const fs::FileKind source_kind, fs::kind_of(source));
  if (source_kind == fs::FileKind::missing) {
    return skipped(rel, "file not found");
  }
  KESTL_TRY_ASSIGN(const fs::FileKind dest_kind, fs::kind_of(dest));
  if (dest_kind != fs::FileKind::missing) {
    return skipped(rel, "destination already exists");
  }
  KESTL_TRY(files.make_parents(dest));
  KESTL_TRY(mode == TransferMode::copy ? files.copy(source, dest) : files.move(source, dest));
  const Verb& verb = verb_of(mode);
  const std::string label = files.tense() == ui::Tense::done
                                ? ui::style(verb.label, verb.colour)
                                : ui::style(verb.would_label, ui::k_cyan);
  ui::write_out(ui::report_line(
      label, ends.from.storage.display_path(rel) + " -> " + ends.to.storage.display_path(rel)));
  return true;
}

// Copies or moves every selected path; gives how many it did.
Result<std::size_t> transfer_all(const repo::Repo& repo, link::FileSystem& files, const Ends& ends,
                                 TransferMode mode, const Selection& selection) {
  std::size_t count = 0;
  ui::Progress progress(mode == TransferMode::copy ? "Copying" : "Moving",
                        selection.paths().size());
  for (const stdfs::path& rel : selection.paths()) {
    progress.step(rel.native());
    KESTL_TRY_ASSIGN(const bool done, transfer_file(repo, files, ends, mode, rel));
    count += done ? 1 : 0;
  }
  return count;
}

// After a move: the directories it emptied in the storages go, and so does the source
// profile's directory once nothing is left in it.
Result<void> remove_emptied(const repo::Repo& repo, link::FileSystem& files, const End& from) {
  link::clean_storages(repo.root, files);
  if (!from.storage.is_profile()) {
    return {};
  }
  KESTL_TRY_ASSIGN(const fs::FileKind kind, fs::kind_of(from.dir));
  if (kind != fs::FileKind::directory) {
    return {};
  }
  KESTL_TRY_ASSIGN(const std::vector<fs::DirEntry> left, fs::list_directory(from.dir));
  if (left.empty() && !files.remove_empty_directory(from.dir)) {
    return Error::from_errno(errno, text::display_path(from.dir));
  }
  return {};
}

}  // namespace

bool is_repository_entry(std::string_view name) {
  static constexpr std::array<std::string_view, 7> k_entries = {
      ".git",         ".kestl",           ".github",           ".gitignore",
      ".kestlignore", repo::k_common_dir, repo::k_profiles_dir};
  return std::find(k_entries.begin(), k_entries.end(), name) != k_entries.end();
}

Result<void> transfer(link::Workspace& workspace, const ProfileCommand::Transfer& command,
                      TransferMode mode) {
  const repo::Repo& repo = workspace.repo();
  KESTL_TRY_ASSIGN(const repo::Storage from, repo::parse_profile_option(command.from));
  KESTL_TRY_ASSIGN(const repo::Storage to, repo::parse_profile_option(command.to));
  if (from == to) {
    ui::write_out(ui::style("Source and destination are the same.", ui::k_dim) + "\n");
    return {};
  }
  KESTL_TRY_ASSIGN(const repo::Profiles* profiles, workspace.profiles());
  KESTL_TRY(repo::require_storage(*profiles, from));
  KESTL_TRY(repo::require_storage(*profiles, to));
  KESTL_TRY_ASSIGN(stdfs::path from_dir, from.directory_to_change(repo.root));
  KESTL_TRY_ASSIGN(stdfs::path to_dir, to.directory_to_change(repo.root));
  const Ends ends{{from, std::move(from_dir)}, {to, std::move(to_dir)}};
  KESTL_TRY_ASSIGN(const Selection selection, select_paths(repo, ends, command.files));
  const std::unique_ptr<link::FileSystem> files = link::make_file_system(command.dry_run);
  KESTL_TRY_ASSIGN(const std::size_t count, transfer_all(repo, *files, ends, mode, selection));
  if (count == 0) {
    ui::write_out(ui::style("Nothing to do.", ui::k_dim) + "\n");
    return {};
  }
  if (mode == TransferMode::move) {
    KESTL_TRY(remove_emptied(repo, *files, ends.from));
  }
  KESTL_TRY(relink_home(workspace, *files));
  commit_if_done(repo, *files,
                 "profile " + std::string(verb_of(mode).word) + " " + from.name() + " -> " +
                     to.name() + " (" + std::to_string(count) + ")");
  return {};
}

}  // namespace kestl::commands::profile
