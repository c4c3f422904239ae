#include "git/runner.hpp"

#include <utility>

#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::git {

namespace stdfs = std::filesystem;

namespace {

// The exit status of "git diff --cached --quiet --exit-code" when something is staged.
constexpr int k_diff_found = 1;

process::Invocation with_streams(process::Invocation call, process::Stdio output) {
  call.input = output == process::Stdio::capture ? process::Stdio::null : output;
  call.output = output;
  call.errors = output;
  return call;
}

}  // namespace

process::Invocation plain_invocation(const stdfs::path& root, std::vector<std::string> args) {
  process::Invocation call;
  call.argv.reserve(args.size() + 1);
  call.argv.emplace_back("git");
  for (auto& arg : args) {
    call.argv.push_back(std::move(arg));
  }
  call.cwd = root;
  return call;
}

process::Invocation scoped_invocation(const stdfs::path& root, std::vector<std::string> args) {
  process::Invocation call;
  call.argv.reserve(args.size() + 3);
  call.argv.emplace_back("git");
  call.argv.push_back("--git-dir=" + (root / ".git").string());
  call.argv.push_back("--work-tree=" + root.string());
  for (auto& arg : args) {
    call.argv.push_back(std::move(arg));
  }
  return call;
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
  KESTL_TRY_ASSIGN(const auto result, run_plain(root, {"add", "-A"}));
  return require_success(result, "git add");
}

Result<void> git_commit(const stdfs::path& root, std::string_view message) {
  KESTL_TRY_ASSIGN(const auto result, run_plain(root, {"commit", "-m", std::string(message)}));
  return require_success(result, "git commit");
}

Result<void> commit_all(const stdfs::path& root, std::string_view message) {
  if (!is_git_repository(root)) {
    return {};
  }
  KESTL_TRY(git_add_all(root));
  KESTL_TRY_ASSIGN(const auto diff,
                   run_plain(root, {"diff", "--cached", "--quiet", "--exit-code"}));
  if (diff.ok()) {
    return {};
  }
  if (diff.exit_code != k_diff_found) {
    return require_success(diff, "git diff --cached");
  }
  return git_commit(root, message);
}

}  // namespace kestl::git
