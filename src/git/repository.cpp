#include "git/repository.hpp"

#include <charconv>
#include <system_error>
#include <utility>

#include "git/runner.hpp"
#include "git/steps.hpp"
#include "util/text.hpp"

namespace kestl::git {

namespace {

// The exit status of "git config KEY" when the key is not set.
constexpr int k_not_set = 1;

constexpr std::string_view k_heads = "refs/heads/";

}  // namespace

Result<std::string> Repository::step(std::vector<std::string> args,
                                     std::string_view context) const {
  return run_step(root_, std::move(args), context);
}

Result<std::string> Repository::current_branch() const {
  KESTL_TRY_ASSIGN(std::string branch, step({"rev-parse", "--abbrev-ref", "HEAD"},
                                            "Failed to detect current git branch"));
  if (branch.empty() || branch == "HEAD") {
    return Error("No active branch detected");
  }
  return branch;
}

Result<bool> Repository::has_changes() const {
  KESTL_TRY_ASSIGN(const std::string status,
                   step({"status", "--porcelain"}, "Failed to inspect repository status"));
  return !status.empty();
}

Result<bool> Repository::commit(std::string_view message) const {
  return commit_staged(root_, message, FailureWording::trimmed);
}

Result<std::optional<std::string>> Repository::config_value(const std::string& key) const {
  KESTL_TRY_ASSIGN(const process::ProcessResult read, run_scoped(root_, {"config", key}));
  if (read.exit_code == k_not_set) {
    return std::optional<std::string>{};
  }
  if (!read.ok()) {
    return step_failure(read, "Failed to read git config");
  }
  return std::optional<std::string>(text::trim(text::to_utf8_lossy(read.out)));
}

Result<std::optional<Upstream>> Repository::upstream(const std::string& branch,
                                                     std::string_view remote,
                                                     std::string_view remote_branch) const {
  // A branch without one, or git unable to tell, is not an error: the settings come next.
  const Result<std::string> tracking =
      step({"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{u}"},
           "Failed to detect tracking branch");
  if (tracking && tracking->find('/') != std::string::npos) {
    const std::size_t slash = tracking->find('/');
    return Upstream{branch, tracking->substr(0, slash), tracking->substr(slash + 1)};
  }
  if (remote = text::trim(remote); !remote.empty()) {
    remote_branch = text::trim(remote_branch);
    return Upstream{branch, std::string(remote),
                    remote_branch.empty() ? branch : std::string(remote_branch)};
  }
  KESTL_TRY_ASSIGN(const auto configured_remote, config_value("branch." + branch + ".remote"));
  KESTL_TRY_ASSIGN(const auto merge, config_value("branch." + branch + ".merge"));
  if (!configured_remote || !merge) {
    return std::optional<Upstream>{};
  }
  std::string_view merged_branch = *merge;
  if (merged_branch.starts_with(k_heads)) {
    merged_branch.remove_prefix(k_heads.size());
  }
  return Upstream{branch, *configured_remote, std::string(merged_branch)};
}

Result<void> Repository::fetch(const std::string& remote) const {
  KESTL_TRY(step({"fetch", remote}, "git fetch failed"));
  return {};
}

Result<std::size_t> Repository::count(const Upstream& upstream, const std::string& range) const {
  const Result<std::string> counted =
      step({"rev-list", "--count", range}, "Failed to count commits");
  if (!counted) {
    return Error(counted.error().message() + "\nIf " + upstream.name() +
                 " does not exist yet, make the first push by hand: git -C " +
                 text::display_path(root_) + " push -u " + upstream.remote + " " + upstream.branch);
  }
  std::size_t n = 0;
  const auto [end, failed] = std::from_chars(counted->data(), counted->data() + counted->size(), n);
  if (failed != std::errc() || end != counted->data() + counted->size()) {
    return Error("Failed to count commits: git printed " + *counted);
  }
  return n;
}

Result<std::size_t> Repository::commits_behind(const Upstream& upstream) const {
  return count(upstream, "HEAD.." + upstream.name());
}

Result<std::size_t> Repository::commits_ahead(const Upstream& upstream) const {
  return count(upstream, upstream.name() + "..HEAD");
}

Result<void> Repository::fast_forward(const Upstream& upstream) const {
  KESTL_TRY(step({"merge", "--ff-only", upstream.name()}, "git fast-forward merge failed"));
  return {};
}

Result<std::vector<std::string>> Repository::merge_or_abort(const Upstream& upstream) const {
  const Result<process::ProcessResult> merged =
      run_scoped(root_, {"merge", "--no-commit", "--no-ff", upstream.name()});
  if (!merged) {
    abort_merge();
    return merged.error();
  }
  if (!merged->ok()) {
    const Result<std::string> listed =
        step({"diff", "--name-only", "--diff-filter=U"}, "Failed to list conflicting files");
    abort_merge();
    KESTL_TRY(listed);
    std::vector<std::string> conflicts;
    for (std::string& path : text::split(*listed, '\n')) {
      if (!text::trim(path).empty()) {
        conflicts.push_back(std::move(path));
      }
    }
    if (conflicts.empty()) {
      return step_failure(*merged, "git merge failed");
    }
    return conflicts;
  }
  if (const Result<std::string> committed =
          step({"commit", "-m", "Merge " + upstream.name() + " into " + upstream.branch},
               "git merge commit failed");
      !committed) {
    abort_merge();
    return committed.error();
  }
  return std::vector<std::string>{};
}

void Repository::abort_merge() const {
  static_cast<void>(run_scoped(root_, {"merge", "--abort"}));  // failure ignored
}

Result<void> Repository::push(const Upstream& upstream, bool force) const {
  std::vector<std::string> args = {"push", upstream.remote,
                                   upstream.branch + ":" + upstream.remote_branch};
  if (force) {
    args.emplace_back("--force-with-lease");
  }
  KESTL_TRY(step(std::move(args), "git push failed"));
  return {};
}

}  // namespace kestl::git
