#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "commands/handlers.hpp"
#include "crypto/bundle.hpp"
#include "git/commit.hpp"
#include "git/runner.hpp"
#include "git/stage.hpp"
#include "git/steps.hpp"
#include "link/apply.hpp"
#include "ui/print.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::commands {
namespace {

namespace stdfs = std::filesystem;

// The exit status of "git diff --cached --quiet --exit-code" when something is staged, and of
// "git config KEY" when the key is not set.
constexpr int k_staged = 1;
constexpr int k_not_set = 1;

std::string commits(std::size_t n) {
  return std::to_string(n) + " commit" + text::plural(n);
}

// Where the current branch is synced to.
struct Target {
  std::string branch;
  std::string remote;
  std::string remote_branch;
  std::string upstream() const { return remote + "/" + remote_branch; }
};

class Sync {
 public:
  Sync(const repo::Repo& repo, const SyncCommand& command) : repo_(repo), command_(command) {}

  Result<void> run() {
    KESTL_TRY(check_settings());
    KESTL_TRY_ASSIGN(const std::string branch, current_branch());
    KESTL_TRY_ASSIGN(const bool pending, commit_local_changes());
    KESTL_TRY_ASSIGN(target_, sync_target(branch));
    KESTL_TRY(step({"fetch", target_.remote}, "git fetch failed"));
    KESTL_TRY_ASSIGN(const std::size_t behind, count("HEAD.." + target_.upstream()));
    KESTL_TRY_ASSIGN(const std::size_t ahead, count(target_.upstream() + "..HEAD"));
    if (command_.dry_run) {
      report_dry_run(pending, ahead, behind);
      return {};
    }
    if (behind > 0 && ahead == 0) {
      KESTL_TRY(step({"merge", "--ff-only", target_.upstream()}, "git fast-forward merge failed"));
    } else if (behind > 0) {
      KESTL_TRY(merge());
    }
    if (behind > 0) {
      KESTL_TRY(apply());
    }
    // The secrets are brought up to date whatever git had to do: a secret changed here is shared
    // even when no other commit is, and a bundle pulled from elsewhere is taken at once.
    KESTL_TRY_ASSIGN(const bool encrypted, refresh_bundle());
    std::size_t to_push = ahead;
    if (encrypted || (behind > 0 && ahead > 0)) {
      KESTL_TRY_ASSIGN(to_push, count(target_.upstream() + "..HEAD"));
    }
    if (to_push > 0) {
      KESTL_TRY(push());
    }
    if (behind == 0 && to_push == 0) {
      say_success("Already up to date");
    }
    if (behind > 0) {
      say_success("Pulled " + commits(behind) + " from remote");
    }
    if (to_push > 0) {
      say_success("Pushed " + commits(to_push) + " to remote");
    }
    return {};
  }

 private:
  Result<void> check_settings() const {
    const repo::Config::Git& git = repo_.config.git;
    if (!git.enable.value_or(true)) {
      return Error("Git operations are disabled in config");
    }
    if (!git.available) {
      return Error("Git is not available. Run `kestl init` again after installing git");
    }
    if (!fs::exists(repo_.root)) {
      return Error("Repository not found: " + text::display_path(repo_.root));
    }
    return {};
  }

  Result<std::string> step(std::vector<std::string> args, std::string_view context) const {
    return git::run_step(repo_.root, std::move(args), context);
  }

  Result<std::string> current_branch() const {
    KESTL_TRY_ASSIGN(std::string branch, step({"rev-parse", "--abbrev-ref", "HEAD"},
                                              "Failed to detect current git branch"));
    if (branch.empty() || branch == "HEAD") {
      return Error("No active branch detected");
    }
    return branch;
  }

  // Commits what changed in the repository when automatic commits are on; in a dry run only
  // tells whether anything would be.
  Result<bool> commit_local_changes() const {
    if (!repo_.config.git.auto_commit) {
      return false;
    }
    if (command_.dry_run) {
      KESTL_TRY_ASSIGN(const std::string status,
                       step({"status", "--porcelain"}, "Failed to inspect repository status"));
      return !status.empty();
    }
    KESTL_TRY(git::stage_all(repo_.root));
    KESTL_TRY_ASSIGN(const process::ProcessResult staged,
                     git::run_scoped(repo_.root, {"diff", "--cached", "--quiet", "--exit-code"}));
    if (staged.ok()) {
      return false;
    }
    if (staged.exit_code != k_staged) {
      return git::step_failure(staged, "git diff --cached failed");
    }
    KESTL_TRY(step({"commit", "-m", "kestl: sync local changes"}, "git commit failed"));
    say_success("Committed local changes before sync");
    return true;
  }

  // A git configuration value; nothing when it is not set.
  Result<std::optional<std::string>> config_value(const std::string& key) const {
    KESTL_TRY_ASSIGN(const process::ProcessResult read,
                     git::run_scoped(repo_.root, {"config", key}));
    if (read.exit_code == k_not_set) {
      return std::optional<std::string>{};
    }
    if (!read.ok()) {
      return git::step_failure(read, "Failed to read git config");
    }
    return std::optional<std::string>(text::trim(text::to_utf8_lossy(read.out)));
  }

  Result<Target> sync_target(const std::string& branch) const {
    const Result<std::string> tracking =
        step({"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{u}"},
             "Failed to detect tracking branch");
    if (tracking && tracking->find('/') != std::string::npos) {
      const std::size_t slash = tracking->find('/');
      return Target{branch, tracking->substr(0, slash), tracking->substr(slash + 1)};
    }
    const repo::Config::Git& git = repo_.config.git;
    if (const std::string_view remote = text::trim(git.sync_remote); !remote.empty()) {
      const std::string_view remote_branch = text::trim(git.sync_branch);
      return Target{branch, std::string(remote),
                    remote_branch.empty() ? branch : std::string(remote_branch)};
    }
    KESTL_TRY_ASSIGN(const auto remote, config_value("branch." + branch + ".remote"));
    KESTL_TRY_ASSIGN(const auto merge, config_value("branch." + branch + ".merge"));
    if (remote && merge) {
      std::string_view remote_branch = *merge;
      if (remote_branch.starts_with("refs/heads/")) {
        remote_branch.remove_prefix(std::string_view("refs/heads/").size());
      }
      return Target{branch, *remote, std::string(remote_branch)};
    }
    return Error(
        "No git sync remote configured.\n\nConfigure one in config.toml:\n  [git]\n  sync_remote = "
        "\"origin\"\n  sync_branch = \"" +
        branch + "\"\n\nOr run:\n  cd $(kestl repo)\n  git push -u <remote> <branch>");
  }

  // The number of commits in `range`. A remote without the branch yet fails here: the error says
  // how to make the first push.
  Result<std::size_t> count(const std::string& range) const {
    const Result<std::string> counted =
        step({"rev-list", "--count", range}, "Failed to count commits");
    if (!counted) {
      return Error(counted.error().message() + "\nIf " + target_.upstream() +
                   " does not exist yet, make the first push by hand: git -C " +
                   text::display_path(repo_.root) + " push -u " + target_.remote + " " +
                   target_.branch);
    }
    std::size_t n = 0;
    const auto [end, failed] =
        std::from_chars(counted->data(), counted->data() + counted->size(), n);
    if (failed != std::errc() || end != counted->data() + counted->size()) {
      return Error("Failed to count commits: git printed " + *counted);
    }
    return n;
  }

  void report_dry_run(bool pending, std::size_t ahead, std::size_t behind) const {
    if (command_.quiet) {
      return;
    }
    const std::string upstream = target_.upstream();
    if (pending) {
      ui::print_info("Would commit local changes before syncing");
    }
    if (ahead == 0 && behind == 0) {
      ui::print_success("Already up to date");
    } else if (behind == 0) {
      ui::print_info("Would push " + commits(ahead) + " to " + upstream);
    } else {
      ui::print_info("Would pull " + commits(behind) + " from " + upstream);
      if (ahead > 0) {
        ui::print_info("Would merge local changes with " + std::to_string(ahead) + " local commit" +
                       text::plural(ahead));
        ui::print_info("Would inspect conflicts in " + repo_.config.core.repo + " before pushing");
      }
    }
  }

  // Merges the upstream and commits the merge; on any failure the merge is aborted, so nothing
  // is left in progress.
  Result<void> merge() const {
    const std::string upstream = target_.upstream();
    const Result<process::ProcessResult> merged =
        git::run_scoped(repo_.root, {"merge", "--no-commit", "--no-ff", upstream});
    if (!merged) {
      abort_merge();
      return merged.error();
    }
    if (!merged->ok()) {
      const Result<std::string> conflicts =
          step({"diff", "--name-only", "--diff-filter=U"}, "Failed to list conflicting files");
      abort_merge();
      KESTL_TRY(conflicts);
      if (!conflicts->empty()) {
        report_conflicts(*conflicts);
        return Error("Sync failed due to merge conflicts");
      }
      return git::step_failure(*merged, "git merge failed");
    }
    if (const Result<std::string> committed =
            step({"commit", "-m", "Merge " + upstream + " into " + target_.branch},
                 "git merge commit failed");
        !committed) {
      abort_merge();
      return committed.error();
    }
    return {};
  }

  void abort_merge() const {
    static_cast<void>(git::run_scoped(repo_.root, {"merge", "--abort"}));  // failure ignored
  }

  void report_conflicts(const std::string& listed) const {
    ui::print_error("Sync failed - conflicting files:");
    std::string lines;
    for (const std::string& path : text::split(listed, '\n')) {
      if (!text::trim(path).empty()) {
        lines += path + "\n";
      }
    }
    ui::write_out(lines + "\n");
    ui::print_info("Resolve conflicts manually in " + repo_.config.core.repo +
                   ", then run kestl sync again.");
  }

  Result<void> apply() const {
    return link::apply_links(repo_, link::ApplyOptions{.quiet = command_.quiet});
  }

  Result<void> push() const {
    std::vector<std::string> args = {"push", target_.remote,
                                     target_.branch + ":" + target_.remote_branch};
    if (command_.force) {
      args.emplace_back("--force-with-lease");
    }
    KESTL_TRY(step(std::move(args), "git push failed"));
    return {};
  }

  // Brings the bundle up to date: only a secret that changed here is encrypted again, and
  // committed. Whether a commit was made.
  Result<bool> refresh_bundle() const {
    KESTL_TRY_ASSIGN(const crypto::Refresh refreshed, crypto::refresh_before_push(repo_));
    if (refreshed != crypto::Refresh::encrypted) {
      return false;
    }
    KESTL_TRY(git::commit_all(repo_.root, "kestl: secret: re-encrypt before sync"));
    return true;
  }

  void say_success(const std::string& message) const {
    if (!command_.quiet) {
      ui::print_success(message);
    }
  }

  const repo::Repo& repo_;
  const SyncCommand& command_;
  Target target_;
};

}  // namespace

Result<void> run_sync(const repo::Repo& repo, const SyncCommand& command) {
  return Sync(repo, command).run();
}

}  // namespace kestl::commands
