#pragma once

#include "repo/repo.hpp"
#include "util/result.hpp"

namespace kestl::link {

// How apply runs; all off is the plain relink other commands use after changing the repository.
struct ApplyOptions {
  bool check = false;
  bool dry_run = false;
  bool force = false;
  bool verbose = false;
  bool quiet = false;
};

// Makes HOME match the repository: links every file effective for the active profile to its
// source (replacing wrong links, and other files only with `force`, which moves them to the
// trash), and removes links into the repository of paths no longer effective. Visits only HOME
// paths of managed files, in component order, then prints the table and the summary. With
// `check` changes nothing and fails with "apply check failed: …" when anything is out of place;
// with `dry_run` only plans. Never deletes a file or directory that is the repository, holds it or
// lies inside it. Stops at the first file-system error.
Result<void> apply_links(const repo::Repo& repo, const ApplyOptions& options);

}  // namespace kestl::link
