#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/process.hpp"
#include "util/result.hpp"

// Running git on the repository: how it is invoked, how its failures are worded, and the
// init, add and commit steps that commands share.
namespace kestl::git {

// The plain form: "git" followed by `args`, run in `root`. Standard input is /dev/null and
// both output streams are captured; callers may change any member before running it. Both forms
// leave out of git's environment every variable that would choose another repository, work tree,
// index or object store (GIT_DIR, GIT_WORK_TREE, GIT_INDEX_FILE and the like), so git always
// works on the repository at `root`.
process::Invocation plain_invocation(const std::filesystem::path& root,
                                     std::vector<std::string> args);

// The scoped form: "git", "--git-dir=<root>/.git", "--work-tree=<root>", then `args`, run in
// this process's own working directory. Streams as for plain_invocation.
process::Invocation scoped_invocation(const std::filesystem::path& root,
                                      std::vector<std::string> args);

// Runs git in the plain form. With `output` capture (the default) standard input is /dev/null
// and standard output and error are collected; with inherit all three are the terminal's; with
// null all three go to /dev/null. Fails only when git cannot be started (the OS error text).
Result<process::ProcessResult> run_plain(const std::filesystem::path& root,
                                         std::vector<std::string> args,
                                         process::Stdio output = process::Stdio::capture);

// Runs git in the scoped form; streams and failure as for run_plain.
Result<process::ProcessResult> run_scoped(const std::filesystem::path& root,
                                          std::vector<std::string> args,
                                          process::Stdio output = process::Stdio::capture);

// Success when git exited with status 0; otherwise "{operation} failed: {stderr}", git's
// standard error decoded as lossy UTF-8 and kept untrimmed (empty when it wrote nothing).
Result<void> require_success(const process::ProcessResult& result, std::string_view operation);

// Whether "which git" starts and exits with status 0. Never fails.
bool git_available();

// Whether <root>/.git exists, following symbolic links. Never fails.
bool is_git_repository(const std::filesystem::path& root);

// "git init" in `root`; fails with "git init failed: {stderr}".
Result<void> git_init(const std::filesystem::path& root);

// "git add -A" in `root`; fails with "git add failed: {stderr}".
Result<void> git_add_all(const std::filesystem::path& root);

// How a failed "git diff --cached" or "git commit" is worded: untouched as require_success words
// it (what the automatic commit's warning shows), or trimmed as step_failure words it, standard
// output standing in for an empty standard error (what sync reports, like its other steps).
enum class FailureWording { untouched, trimmed };

// Stages everything (stage_all, which keeps the listed secrets' copies out) and commits it with
// `message` ("git commit -m", passed unchanged) when something is staged; whether a commit was
// made. Fails with stage_all's message, or with "git diff --cached failed…" or "git commit
// failed…" worded as `wording` says.
Result<bool> commit_staged(const std::filesystem::path& root, std::string_view message,
                           FailureWording wording);

// commit_staged with the untouched wording ("git diff --cached failed: {stderr}", "git commit
// failed: {stderr}"), and nothing at all in a directory without .git.
Result<void> commit_all(const std::filesystem::path& root, std::string_view message);

}  // namespace kestl::git
