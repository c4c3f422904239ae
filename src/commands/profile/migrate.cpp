#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "commands/commit.hpp"
#include "commands/profile/profile.hpp"
#include "commands/profile/transfer.hpp"
#include "link/execute.hpp"
#include "repo/paths.hpp"
#include "repo/storage.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"
#include "ui/progress.hpp"
#include "ui/tense.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::commands::profile {
namespace {

namespace stdfs = std::filesystem;

// A migration under way: where its moves go, what it has counted and which root entries it has
// moved.
struct Migration {
  const repo::Repo& repo;
  link::FileSystem& files;
  stdfs::path common_dir;  // common/, reached without a link
  std::set<stdfs::path> planned{};
  std::size_t count = 0;
};

// Whether common/<rel> is taken: something is there (a dangling link too, which a rename would
// silently replace), or a root entry moved before brings it along; a dry run has moved nothing
// yet, so its root still holds what such a move brings.
Result<bool> taken_in_common(const Migration& migration, const stdfs::path& rel) {
  KESTL_TRY_ASSIGN(const fs::FileKind kind, fs::kind_of(migration.common_dir / rel));
  if (kind != fs::FileKind::missing) {
    return true;
  }
  if (!migration.planned.contains(*rel.begin())) {
    return false;
  }
  KESTL_TRY_ASSIGN(const fs::FileKind at_root, fs::kind_of(migration.repo.root / rel));
  return at_root != fs::FileKind::missing;
}

// Moves `source` to common/<rel>, shown as `shown`. True when it counted the entry.
Result<bool> migrate_entry(Migration& migration, const stdfs::path& source, const stdfs::path& rel,
                           const std::string& shown) {
  KESTL_TRY_ASSIGN(const bool taken, taken_in_common(migration, rel));
  if (taken) {
    ui::write_out(
        ui::report_line(ui::style("Skipped:", ui::k_dim), shown + " (already in common/)"));
    return false;
  }
  const std::string text =
      shown + " -> " + repo::Storage::no_profile().prefix() + text::display_path(rel);
  const stdfs::path dest = migration.common_dir / rel;
  KESTL_TRY(migration.files.make_parents(dest));
  KESTL_TRY(migration.files.move(source, dest));
  ui::write_out(ui::report_line(migration.files.tense() == ui::Tense::would
                                    ? ui::style("Would migrate:", ui::k_cyan)
                                    : ui::style("Migrated:", ui::k_green),
                                text));
  ++migration.count;
  return true;
}

// Every entry at the repository root but the repository's own, in listing order.
Result<std::vector<stdfs::path>> root_entries(const stdfs::path& root) {
  KESTL_TRY_ASSIGN(
      const std::vector<fs::DirEntry> entries,
      with_context(fs::list_directory(root), "Failed to read " + text::display_path(root)));
  std::vector<stdfs::path> names;
  for (const fs::DirEntry& entry : entries) {
    if (!is_repository_entry(entry.rel.native())) {
      names.push_back(entry.rel);
    }
  }
  return names;
}

// Files of the layout that predates profiles, moved from the root into common/.
Result<void> migrate_root(Migration& migration) {
  KESTL_TRY_ASSIGN(const std::vector<stdfs::path> names, root_entries(migration.repo.root));
  for (const stdfs::path& name : names) {
    KESTL_TRY_ASSIGN(const bool counted, migrate_entry(migration, migration.repo.root / name, name,
                                                       text::display_path(name)));
    if (counted) {
      migration.planned.insert(name);
    }
  }
  return {};
}

// What stays in profiles/common/ after its files were moved.
struct Leftovers {
  std::size_t files = 0;   // regular files common/ already had
  std::size_t others = 0;  // links and special files, which are never moved
};

// The links and special files below `dir`, which are never moved.
std::size_t others_below(const stdfs::path& dir) {
  std::size_t others = 0;
  fs::walk_readable(dir, [&](const fs::DirEntry& entry) {
    others += entry.kind != fs::FileKind::directory && entry.kind != fs::FileKind::regular ? 1 : 0;
    return true;
  });
  return others;
}

// Removes the directories the move left empty below `dir`, deepest first so that a parent
// emptied by its children goes too, then `dir` itself when nothing is left in it. rmdir refuses
// a directory that is not empty, so nothing is ever lost here.
Result<void> remove_when_empty(link::FileSystem& files, const stdfs::path& dir,
                               const Leftovers& left) {
  std::vector<stdfs::path> dirs;
  fs::walk_readable(dir, [&](const fs::DirEntry& entry) {
    if (entry.kind == fs::FileKind::directory) {
      dirs.push_back(entry.path);
    }
    return true;
  });
  std::for_each(dirs.rbegin(), dirs.rend(),
                [&](const stdfs::path& sub) { files.remove_empty_directory(sub); });
  if (left.files == 0 && left.others == 0 && !files.remove_empty_directory(dir)) {
    return Error::from_errno(errno).wrap("Failed to remove profiles/common/");
  }
  return {};
}

void warn_about(const Leftovers& left) {
  if (left.files > 0) {
    ui::print_warning(std::to_string(left.files) +
                      " file(s) left in profiles/common/ because common/ already has them");
  }
  if (left.others > 0) {
    ui::print_warning(std::to_string(left.others) +
                      " link(s) or special file(s) left in profiles/common/, which migrate does "
                      "not move");
  }
}

// The shared files of the older profile layout, moved from profiles/common/ into common/.
Result<void> migrate_old_common(Migration& migration) {
  const stdfs::path old_common = migration.repo.root / repo::k_legacy_common_dir;
  // A link in its place is left alone: kind_of below does not follow it.
  KESTL_TRY(repo::check_reached_directly(migration.repo.root, old_common));
  KESTL_TRY_ASSIGN(const fs::FileKind kind, fs::kind_of(old_common));
  if (kind != fs::FileKind::directory) {
    return {};
  }
  std::vector<stdfs::path> files = fs::regular_files_below(old_common);
  std::sort(files.begin(), files.end(), repo::path_less);
  // Files common/ already has stay, and so do links and special files.
  Leftovers left{.others = others_below(old_common)};
  {
    ui::Progress progress("Migrating", files.size());
    for (const stdfs::path& rel : files) {
      progress.step(rel.native());
      KESTL_TRY_ASSIGN(const bool moved, migrate_entry(migration, old_common / rel, rel,
                                                       std::string(repo::k_legacy_common_dir) +
                                                           "/" + text::display_path(rel)));
      left.files += moved ? 0 : 1;
    }
  }
  KESTL_TRY(remove_when_empty(migration.files, old_common, left));
  warn_about(left);
  return {};
}

}  // namespace

Result<void> run_migrate(link::Workspace& workspace, const ProfileCommand::Migrate& command) {
  const repo::Repo& repo = workspace.repo();
  KESTL_TRY_ASSIGN(stdfs::path common_dir,
                   repo::Storage::no_profile().directory_to_change(repo.root));
  const std::unique_ptr<link::FileSystem> files = link::make_file_system(command.dry_run);
  Migration migration{repo, *files, std::move(common_dir)};
  KESTL_TRY(migrate_root(migration));
  KESTL_TRY(migrate_old_common(migration));
  const std::string count = std::to_string(migration.count);
  if (migration.count == 0) {
    ui::write_out(ui::style("Nothing to migrate.", ui::k_dim) + "\n");
    return {};
  }
  commit_if_done(repo, *files, "migrate " + count + " file(s) to common/");
  if (files->tense() == ui::Tense::would) {
    ui::write_out("\n" + ui::result_line(ui::style("Would migrate:", ui::k_cyan),
                                         count + " file(s) would be moved to common/ (dry run)"));
  } else {
    ui::write_out("\n" + ui::result_line(ui::style_bold("Migrated:", ui::k_green),
                                         count + " file(s) migrated to common/"));
  }
  return {};
}

}  // namespace kestl::commands::profile
