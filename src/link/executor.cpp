#include "link/executor.hpp"

#include <string>
#include <utility>

#include "link/primitives.hpp"
#include "repo/paths.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"
#include "ui/progress.hpp"
#include "ui/summary.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::link {
namespace {

namespace stdfs = std::filesystem;

// Plans every file under `label` without looking at the disk.
ExecutionResult plan_all(const std::vector<repo::ManagedFile>& files, const std::string& label) {
  ExecutionResult result;
  result.rows.label = label;
  result.rows.targets.reserve(files.size());
  for (const repo::ManagedFile& file : files) {
    result.rows.targets.push_back(text::display_path(file.rel));
    ++result.count;
  }
  return result;
}

// The repository directories a moved or deleted source may leave empty are pruned up to the
// root; a source outside the root leaves nothing there to prune.
void prune_source_parents(const repo::Repo& repo, const repo::ManagedFile& file) {
  if (const auto repo_rel = repo::home_relative(file.source, repo.root)) {
    prune_empty_parents(repo.root, *repo_rel);
  }
}

// Runs `act` on every file whose source still exists, pruning after each; the others are
// skipped without a row. `doing` names the work on the progress line. A done file's rel becomes
// its row's target, so the rows of a large batch take the place of texts already held.
template <class Act>
Result<ExecutionResult> run_on_sources(const repo::Repo& repo, std::vector<repo::ManagedFile> files,
                                       const std::string& label, std::string_view doing, Act act) {
  ExecutionResult result;
  result.rows.label = label;
  // Every file usually gets a row: one allocation, never a copy of the rows while they grow.
  result.rows.targets.reserve(files.size());
  ui::Progress progress(doing, files.size());
  for (repo::ManagedFile& file : files) {
    progress.step(file.rel);
    if (!fs::exists(file.source)) {
      ++result.skipped;
      continue;
    }
    KESTL_TRY(act(link_item(repo.home, file)));
    prune_source_parents(repo, file);
    result.rows.targets.push_back(text::display_path(std::move(file.rel)));
    ++result.count;
  }
  return result;
}

}  // namespace

Result<ExecutionResult> run_restore(const repo::Repo& repo, std::vector<repo::ManagedFile> files,
                                    bool dry_run) {
  if (dry_run) {
    return plan_all(files, "Would restore");
  }
  return run_on_sources(repo, std::move(files), "Restored", "Restoring",
                        [](const LinkItem& item) { return restore_file(item); });
}

Result<std::size_t> run_unlink(const stdfs::path& home, const std::vector<repo::ManagedFile>& files,
                               bool dry_run, bool quiet) {
  ExecutionResult result;
  if (dry_run) {
    result = plan_all(files, "Would unlink");
  } else {
    result.rows.label = "Unlinked";
    ui::Progress progress("Unlinking", files.size());
    for (const repo::ManagedFile& file : files) {
      progress.step(file.rel);
      const stdfs::path home_path = home / file.rel;
      const Result<fs::FileKind> kind = fs::kind_of(home_path);
      if (!kind || *kind == fs::FileKind::missing) {
        ++result.skipped;
        continue;
      }
      std::string rel = text::display_path(file.rel);
      if (*kind != fs::FileKind::symlink) {
        if (!quiet) {
          ui::print_warning(rel + " is not a symlink");
        }
        ++result.skipped;
        continue;
      }
      KESTL_TRY_ASSIGN(const bool removed, fs::unlink_if_symlink(home_path));
      if (!removed) {
        ++result.skipped;
        continue;
      }
      prune_empty_parents(home, file.rel);
      result.rows.targets.push_back(std::move(rel));
      ++result.count;
    }
  }
  ui::print_action_table(result.rows, quiet);
  ui::print_summary(ui::Unlinked{result.count, result.skipped}, dry_run, quiet);
  return result.count;
}

Result<ExecutionResult> run_delete(const repo::Repo& repo, std::vector<repo::ManagedFile> files,
                                   bool dry_run, bool purge) {
  const std::string label = ui::paint(
      std::string(ui::current_symbols().warn) + "Delete (" + (purge ? "purge" : "trash") + ")",
      ui::k_yellow);
  if (dry_run) {
    return plan_all(files, label);
  }
  return run_on_sources(repo, std::move(files), label, "Deleting",
                        [purge](const LinkItem& item) { return delete_managed_file(item, purge); });
}

}  // namespace kestl::link
