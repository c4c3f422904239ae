#include "git/runner.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
#include <utility>

#include "git/stage.hpp"
#include "git/steps.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::git {

namespace stdfs = std::filesystem;

namespace {

// The exit status of "git diff --cached --quiet --exit-code" when something is staged.
constexpr int k_diff_found = 1;

// What would point git at another repository, work tree, index or object store than the one
// it is started for. A git hook or an editor's terminal may have them set for its own
// repository; kestl's git must work on the dotfiles repository whatever they say.
constexpr std::array<std::string_view, 9> k_repository_variables = {
    "GIT_DIR",
    "GIT_WORK_TREE",
    "GIT_INDEX_FILE",
    "GIT_OBJECT_DIRECTORY",
    "GIT_ALTERNATE_OBJECT_DIRECTORIES",
    "GIT_COMMON_DIR",
    "GIT_NAMESPACE",
    "GIT_PREFIX",
    "GIT_CEILING_DIRECTORIES"};

// "git", then `leading` and `args`, without the variables above.
process::Invocation git_invocation(std::vector<std::string> leading,
                                   std::vector<std::string> args) {
  process::Invocation call;
  call.argv.reserve(1 + leading.size() + args.size());
  call.argv.emplace_back("git");
  std::move(leading.begin(), leading.end(), std::back_inserter(call.argv));
  std::move(args.begin(), args.end(), std::back_inserter(call.argv));
  call.unset_env.assign(k_repository_variables.begin(), k_repository_variables.end());
  return call;
}

process::Invocation with_streams(process::Invocation call, process::Stdio output) {
  call.input = output == process::Stdio::capture ? process::Stdio::null : output;
  call.output = output;
  call.errors = output;
  return call;
}

}  // namespace

process::Invocation plain_invocation(const stdfs::path& root, std::vector<std::string> args) {
  process::Invocation call = git_invocation({}, std::move(args));
  call.cwd = root;
  return call;
}

process::Invocation scoped_invocation(const stdfs::path& root, std::vector<std::string> args) {
  return git_invocation({"--git-dir=" + (root / ".git").string(), "--work-tree=" + root.string()},
                        std::move(args));
}

Result<process::ProcessResult> run_plain(const stdfs::path& root, std::vector<std::string> args,
                                         process::Stdio output) {
  return process::run(with_streams(plain_invocation(root, std::move(args)), output));
}

Result<process::ProcessResult> run_scoped(const stdfs::path& root, std::vector<std::string> args,
                                          process::Stdio output) {
  return process::run(with_streams(scoped_invocation(root, std::move(args)), output));
}

Result<void> require_success(const process::ProcessResult& result, std::string_view operation) {
  if (result.ok()) {
    return {};
  }
  return Error(std::string(operation) + " failed: " + text::to_utf8_lossy(result.err));
}

bool git_available() {
  const auto result = process::run(
      {.argv = {"which", "git"}, .output = process::Stdio::null, .errors = process::Stdio::null});
  return result && result->ok();
}

bool is_git_repository(const stdfs::path& root) {
  return fs::exists(root / ".git");
}

Result<void> git_init(const stdfs::path& root) {
  KESTL_TRY_ASSIGN(const auto result, run_plain(root, {"init"}));
  return require_success(result, "git init");
}

Result<void> git_add_all(const stdfs::path& root) {
  // Never what kestl writes under a temporary name: a run killed while gpg wrote the new bundle
  // leaves half of one until the next write into .kestl/ removes it.
  KESTL_TRY_ASSIGN(const auto result,
                   run_plain(root, {"add", "-A", "--", ":/", ":(top,exclude,glob)**/.kestl-write-*",
                                    ":(top,exclude,glob)**/.kestl-move-*",
                                    ":(top,exclude,glob)**/.kestl-move-*/**"}));
  return require_success(result, "git add");
}

Result<bool> commit_staged(const stdfs::path& root, std::string_view message,
                           FailureWording wording) {
  const auto failure = [wording](const process::ProcessResult& result,
                                 std::string_view operation) -> Error {
    if (wording == FailureWording::trimmed) {
      return step_failure(result, std::string(operation) + " failed");
    }
    return require_success(result, operation).error();
  };
  KESTL_TRY(stage_all(root));
  KESTL_TRY_ASSIGN(const auto diff,
                   run_plain(root, {"diff", "--cached", "--quiet", "--exit-code"}));
  if (diff.ok()) {
    return false;
  }
  if (diff.exit_code != k_diff_found) {
    return failure(diff, "git diff --cached");
  }
  KESTL_TRY_ASSIGN(const auto committed, run_plain(root, {"commit", "-m", std::string(message)}));
  if (!committed.ok()) {
    return failure(committed, "git commit");
  }
  return true;
}

Result<void> commit_all(const stdfs::path& root, std::string_view message) {
  if (!is_git_repository(root)) {
    return {};
  }
  KESTL_TRY(commit_staged(root, message, FailureWording::untouched));
  return {};
}

}  // namespace kestl::git
