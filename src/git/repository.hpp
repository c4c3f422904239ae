#pragma once

// The git work of bringing a repository in step with its remote: the branch, where it is synced
// to, how far the two have drifted apart, and the steps that bring them together again.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.hpp"

namespace kestl::git {

// A local branch and the remote branch it is synced with.
struct Upstream {
  std::string branch;         // the local branch
  std::string remote;         // the remote's name, e.g. "origin"
  std::string remote_branch;  // the branch's name on the remote
  // "{remote}/{remote_branch}", the remote-tracking name git knows it by after a fetch.
  std::string name() const { return remote + "/" + remote_branch; }
  bool operator==(const Upstream&) const = default;
};

// A git repository at a root directory; every step runs git on <root>/.git and the work tree at
// the root, whatever this process's working directory and GIT_DIR say.
class Repository {
 public:
  // The repository at `root`; nothing is checked until a step runs.
  explicit Repository(std::filesystem::path root) : root_(std::move(root)) {}

  // The checked-out branch. Fails with "Failed to detect current git branch: {git}", or with "No
  // active branch detected" on a detached HEAD.
  Result<std::string> current_branch() const;

  // Whether "git status --porcelain" lists anything; fails with "Failed to inspect repository
  // status: {git}".
  Result<bool> has_changes() const;

  // commit_staged with the trimmed wording: stages everything and commits it with `message` when
  // something is staged; whether a commit was made.
  Result<bool> commit(std::string_view message) const;

  // Where `branch` is synced with: the tracking branch git resolves as "remote/branch"; else
  // `remote` (when not blank) and `remote_branch` (the branch's own name when blank), both
  // trimmed; else branch.<branch>.remote and branch.<branch>.merge ("refs/heads/" left off);
  // nothing when none of them names one. Fails with "Failed to read git config: {git}".
  Result<std::optional<Upstream>> upstream(const std::string& branch, std::string_view remote,
                                           std::string_view remote_branch) const;

  // "git fetch {remote}"; fails with "git fetch failed: {git}".
  Result<void> fetch(const std::string& remote) const;

  // The number of commits on the upstream that HEAD lacks, and the other way round. Both fail
  // with "Failed to count commits: {git}" followed by how to make the first push, which is what
  // an upstream missing on the remote needs.
  Result<std::size_t> commits_behind(const Upstream& upstream) const;
  Result<std::size_t> commits_ahead(const Upstream& upstream) const;

  // Moves HEAD forward to the upstream; fails with "git fast-forward merge failed: {git}".
  Result<void> fast_forward(const Upstream& upstream) const;

  // Merges the upstream and commits it as "Merge {upstream} into {branch}". On any failure the
  // merge is aborted, so nothing is left in progress; when files conflict they are what it gives,
  // in git's order, and otherwise an empty list means merged. Fails with "git merge failed:
  // {git}", "Failed to list conflicting files: {git}" or "git merge commit failed: {git}".
  Result<std::vector<std::string>> merge_or_abort(const Upstream& upstream) const;

  // "git push {remote} {branch}:{remote_branch}", with --force-with-lease when `force`; fails
  // with "git push failed: {git}".
  Result<void> push(const Upstream& upstream, bool force) const;

  // The root the repository was opened at.
  const std::filesystem::path& root() const { return root_; }

 private:
  Result<std::string> step(std::vector<std::string> args, std::string_view context) const;
  Result<std::optional<std::string>> config_value(const std::string& key) const;
  Result<std::size_t> count(const Upstream& upstream, const std::string& range) const;
  void abort_merge() const;

  std::filesystem::path root_;
};

}  // namespace kestl::git
