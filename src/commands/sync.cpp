#include <string>
#include <vector>

#include "commands/handlers.hpp"
#include "crypto/bundle.hpp"
#include "git/commit.hpp"
#include "git/repository.hpp"
#include "git/runner.hpp"
#include "link/apply.hpp"
#include "link/execute.hpp"
#include "ui/print.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::commands {
namespace {

std::string commits(std::size_t n) {
  return std::to_string(n) + " commit" + text::plural(n);
}

class Sync {
 public:
  Sync(const repo::Repo& repo, const SyncCommand& command)
      : repo_(repo), command_(command), git_(repo.root) {}

  Result<void> run() {
    KESTL_TRY(check_settings());
    KESTL_TRY_ASSIGN(const std::string branch, git_.current_branch());
    KESTL_TRY_ASSIGN(const bool pending, commit_local_changes());
    KESTL_TRY_ASSIGN(upstream_, upstream(branch));
    KESTL_TRY(git_.fetch(upstream_.remote));
    KESTL_TRY_ASSIGN(const std::size_t behind, git_.commits_behind(upstream_));
    KESTL_TRY_ASSIGN(const std::size_t ahead, git_.commits_ahead(upstream_));
    if (command_.dry_run) {
      report_dry_run(pending, ahead, behind);
      return {};
    }
    KESTL_TRY(pull(ahead, behind));
    KESTL_TRY_ASSIGN(const std::size_t pushed, push_commits(ahead, behind));
    if (behind == 0 && pushed == 0) {
      say_success("Already up to date");
    }
    if (behind > 0) {
      say_success("Pulled " + commits(behind) + " from remote");
    }
    if (pushed > 0) {
      say_success("Pushed " + commits(pushed) + " to remote");
    }
    return {};
  }

 private:
  // Takes the remote's commits, if any, and applies the links they bring.
  Result<void> pull(std::size_t ahead, std::size_t behind) const {
    if (behind == 0) {
      return {};
    }
    if (ahead == 0) {
      KESTL_TRY(git_.fast_forward(upstream_));
    } else {
      KESTL_TRY(merge());
    }
    link::Workspace pulled(repo_);  // read as the pull left it
    return link::apply_links(pulled, *link::make_file_system(false),
                             link::ApplyOptions{.quiet = command_.quiet});
  }

  // Pushes this machine's commits, the re-encrypted bundle's among them; how many went.
  Result<std::size_t> push_commits(std::size_t ahead, std::size_t behind) const {
    // The secrets are brought up to date whatever git had to do: a secret changed here is shared
    // even when no other commit is, and a bundle pulled from elsewhere is taken at once.
    KESTL_TRY_ASSIGN(const bool encrypted, refresh_bundle());
    std::size_t to_push = ahead;
    if (encrypted || (behind > 0 && ahead > 0)) {
      KESTL_TRY_ASSIGN(to_push, git_.commits_ahead(upstream_));
    }
    if (to_push > 0) {
      KESTL_TRY(git_.push(upstream_, command_.force));
    }
    return to_push;
  }

  Result<void> check_settings() const {
    if (!git::git_enabled(repo_.config)) {
      return Error(repo_.config.git.enable.value_or(true)
                       ? "Git is not available. Run `kestl init` again after installing git"
                       : "Git operations are disabled in config");
    }
    if (!fs::exists(repo_.root)) {
      return Error("Repository not found: " + text::display_path(repo_.root));
    }
    return {};
  }

  // Commits what changed in the repository when automatic commits are on; in a dry run only
  // tells whether anything would be.
  Result<bool> commit_local_changes() const {
    if (!git::auto_commit_enabled(repo_.config)) {
      return false;
    }
    if (command_.dry_run) {
      return git_.has_changes();
    }
    KESTL_TRY_ASSIGN(const bool committed, git_.commit("kestl: sync local changes"));
    if (committed) {
      say_success("Committed local changes before sync");
    }
    return committed;
  }

  // The tracking branch, else the one the settings name, else the branch's own configuration.
  Result<git::Upstream> upstream(const std::string& branch) const {
    const repo::Config::Git& settings = repo_.config.git;
    KESTL_TRY_ASSIGN(const auto found,
                     git_.upstream(branch, settings.sync_remote, settings.sync_branch));
    if (!found) {
      return Error(
          "No git sync remote configured.\n\nConfigure one in config.toml:\n  [git]\n  "
          "sync_remote = \"origin\"\n  sync_branch = \"" +
          branch + "\"\n\nOr run:\n  cd $(kestl repo)\n  git push -u <remote> <branch>");
    }
    return *found;
  }

  void report_dry_run(bool pending, std::size_t ahead, std::size_t behind) const {
    if (command_.quiet) {
      return;
    }
    const std::string upstream = upstream_.name();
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

  Result<void> merge() const {
    KESTL_TRY_ASSIGN(const std::vector<std::string> conflicts, git_.merge_or_abort(upstream_));
    if (conflicts.empty()) {
      return {};
    }
    ui::print_error("Sync failed - conflicting files:");
    std::string lines;
    for (const std::string& path : conflicts) {
      lines += path + "\n";
    }
    ui::write_out(lines + "\n");
    ui::print_info("Resolve conflicts manually in " + repo_.config.core.repo +
                   ", then run kestl sync again.");
    return Error("Sync failed due to merge conflicts");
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
  const git::Repository git_;
  git::Upstream upstream_;
};

}  // namespace

Result<void> run_sync(const repo::Repo& repo, const SyncCommand& command) {
  return Sync(repo, command).run();
}

}  // namespace kestl::commands
