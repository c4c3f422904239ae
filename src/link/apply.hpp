#pragma once

#include <string>
#include <vector>

#include "link/execute.hpp"
#include "link/workspace.hpp"
#include "repo/repo.hpp"
#include "util/result.hpp"

// Bringing HOME in line with the repository: `apply`, and the relink every command runs after
// changing what is stored.
namespace kestl::link {

// Files a command has just stored below one HOME directory and linked back: the link at
// <home>/<dir>/<name> leads to <storage_dir>/<dir>/<name>. Names of files the command passed over
// may be among them, as long as such a link is already there or the scan never reports them.
struct JustLinked {
  std::string storage_dir;         // absolute, as the scan writes sources
  std::string dir;                 // HOME-relative, not empty
  std::vector<std::string> names;  // relative to dir, in the scan's order (repo::compare_paths)
};

// How apply runs; all off is the plain relink other commands use after changing the repository.
struct ApplyOptions {
  bool check = false;
  bool force = false;
  bool verbose = false;
  bool quiet = false;
  // Links apply takes as correct without reading them again, where it would make the same.
  const JustLinked* just_linked = nullptr;
};

// Makes HOME match the repository: links every file effective for the active profile to its
// source (replacing wrong links, and other files only with `force`, which moves them to the
// trash), and removes links into the repository of paths no longer effective. Visits only HOME
// paths of managed files, in component order, then prints the table and the summary. With
// `check` changes nothing and fails with "apply check failed: …" when anything is out of place.
// Every change goes through `files`, whose tense the table and summary take. Never deletes a file
// or directory that is the repository, holds it or lies inside it. Stops at the first file-system
// error.
Result<void> apply_links(Workspace& workspace, FileSystem& files, const ApplyOptions& options);

}  // namespace kestl::link
