#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "repo/managed_file.hpp"
#include "repo/repo.hpp"
#include "ui/table.hpp"
#include "util/result.hpp"

namespace kestl::link {

// What a batch executor did: files acted on (or planned in a dry run), files passed over, and
// one row per file acted on, in processing order, all under the batch's one label.
struct ExecutionResult {
  std::size_t count = 0;
  std::size_t skipped = 0;
  ui::SameActionRows rows;
};

// Moves each file's source back to its HOME path (restore_file), pruning the repository
// directories this leaves empty; a missing source is skipped silently. A dry run only plans
// ("Would restore") and looks at nothing. Stops at the first error; done files stay done.
Result<ExecutionResult> run_restore(const repo::Repo& repo, std::vector<repo::ManagedFile> files,
                                    bool dry_run);

// Removes the HOME link of each file, wherever it points, and prunes the HOME directories left
// empty; a missing path is skipped silently, anything that is not a link is skipped with the
// warning "{rel} is not a symlink" (not when `quiet`). Prints the table and the Unlinked summary
// and returns the count. A dry run only plans ("Would unlink"). Stops at the first error.
Result<std::size_t> run_unlink(const std::filesystem::path& home,
                               const std::vector<repo::ManagedFile>& files, bool dry_run,
                               bool quiet);

// Removes each file's HOME link and its source (to the trash, or erased with `purge`), pruning
// the repository directories left empty; a missing source is skipped silently. Every row carries
// the yellow label "⚠ Delete (trash)" or "⚠ Delete (purge)", dry run or not; a dry run looks at
// nothing. Stops at the first error.
Result<ExecutionResult> run_delete(const repo::Repo& repo, std::vector<repo::ManagedFile> files,
                                   bool dry_run, bool purge);

}  // namespace kestl::link
