/*
 * Tests for the git runner. The invocation forms and require_success are checked on plain values
 * without starting anything. The other tests go through the GitTest fixture, whose make_dir,
 * make_repo, set_env, fake_program, git, commit_count and last_message helpers build directories,
 * repositories and environments for real or fake git runs. A fake git is a shell script whose
 * directory is put on PATH, so it can log its arguments, dump its environment or choose its exit
 * status. The last tests check that git's repository-selecting variables never reach either form.
 */
#include "git/runner.hpp"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "git/test_git.hpp"
#include "support/sandbox.hpp"
#include "support/scoped_env.hpp"
#include "util/env.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::git {
namespace {

namespace stdfs = std::filesystem;
using test::find_on_path;
using test::write_file;
using testing::GitTest;

// A fake git that logs each argument on a line of its own to <bin>/calls and then acts by its
// first argument: "diff" exits with `diff_status`, everything else succeeds.
std::string logging_git(int diff_status) {
  return "log=\"${0%/*}/calls\"\n"
         "for arg in \"$@\"; do printf '%s\\n' \"$arg\" >> \"$log\"; done\n"
         "echo -- >> \"$log\"\n"
         "case \"$1\" in\n"
         "  diff) printf 'diff says no\\n' >&2; exit " +
         std::to_string(diff_status) +
         " ;;\n"
         "esac\n"
         "exit 0\n";
}

// The message "kestl: x y" stays one argv element: nothing passes through a shell, so spaces need
// no quoting.
TEST(GitInvocation, PlainFormRunsGitInTheRepositoryRoot) {
  const auto call = plain_invocation("/home/u/.dotfiles", {"commit", "-m", "kestl: x y"});
  EXPECT_EQ(call.argv, (std::vector<std::string>{"git", "commit", "-m", "kestl: x y"}));
  EXPECT_EQ(call.cwd, stdfs::path("/home/u/.dotfiles"));
  EXPECT_EQ(call.input, process::Stdio::null);
  EXPECT_EQ(call.output, process::Stdio::capture);
  EXPECT_EQ(call.errors, process::Stdio::capture);
}

// A root with a space still yields one --git-dir and one --work-tree argument, and the empty cwd
// means the child keeps this process's directory.
TEST(GitInvocation, ScopedFormNamesGitDirAndWorkTreeAndKeepsOwnDirectory) {
  const auto call = scoped_invocation("/home/u/my dots", {"status", "--porcelain"});
  EXPECT_EQ(call.argv,
            (std::vector<std::string>{"git", "--git-dir=/home/u/my dots/.git",
                                      "--work-tree=/home/u/my dots", "status", "--porcelain"}));
  EXPECT_TRUE(call.cwd.empty());
}

// A zero status passes even when git wrote warnings to standard error. Any other status fails, and
// so does a run killed by signal 9 with no exit code. The message keeps git's text exactly: the
// trailing newline, the padding spaces, and "failed: " with its trailing space when standard error
// was empty. The invalid byte \xff becomes U+FFFD, encoded as EF BF BD. An empty causes() shows
// the message stands alone, with nothing chained under it.
TEST(GitRequireSuccess, BuildsTheMessageFromUntrimmedLossyStandardError) {
  struct Case {
    std::optional<int> exit_code;
    std::optional<int> signal;
    std::string err;
    std::optional<std::string> message;  // nothing: success
  };
  const std::vector<Case> cases = {
      {0, std::nullopt, "warning only\n", std::nullopt},
      {128, std::nullopt, "fatal: broken\n", "git init failed: fatal: broken\n"},
      {1, std::nullopt, "", "git init failed: "},
      {1, std::nullopt, "  spaced  ", "git init failed:   spaced  "},
      {1, std::nullopt, "bad \xff byte", "git init failed: bad \xEF\xBF\xBD byte"},
      {std::nullopt, 9, "", "git init failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    process::ProcessResult result;
    result.exit_code = c.exit_code;
    result.signal = c.signal;
    result.err = c.err;
    const auto checked = require_success(result, "git init");
    if (c.message) {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().message(), *c.message);
      EXPECT_TRUE(checked.error().causes().empty());
    } else {
      EXPECT_TRUE(checked);
    }
  }
}

// This test depends on the machine running the tests having both which and git on PATH.
TEST_F(GitTest, GitAvailableFindsGitOnPath) {
  EXPECT_TRUE(git_available());
}

// Both halves must yield false rather than an error. The first uses an empty PATH, so which cannot
// start. The second finds which through the link, but git is missing.
TEST_F(GitTest, GitAvailableIsFalseWithoutGitOrWithoutWhich) {
  const auto which = find_on_path("which");
  ASSERT_TRUE(which);
  set_env("PATH", make_dir("empty").string());
  EXPECT_FALSE(git_available());  // "which" itself cannot start

  const auto bin = make_dir("which-only");
  stdfs::create_symlink(*which, bin / "which");
  set_env("PATH", bin.string());
  // This checks that which is really found, so the false below comes from which's exit status and
  // not from a failed start.
  ASSERT_TRUE(env::program_on_path("which"));
  EXPECT_FALSE(git_available());  // "which git" exits non-zero
}

// Only a .git that exists after following links counts. A link to a real .git directory passes,
// while a dangling link and a missing root do not.
TEST_F(GitTest, IsGitRepositoryLooksForDotGitFollowingLinks) {
  const auto plain = make_dir("plain");
  EXPECT_FALSE(is_git_repository(plain));
  EXPECT_FALSE(is_git_repository(plain / "missing"));

  const auto real = make_repo("real");
  EXPECT_TRUE(is_git_repository(real));

  const auto linked = make_dir("linked");
  stdfs::create_symlink(real / ".git", linked / ".git");
  EXPECT_TRUE(is_git_repository(linked));

  const auto dangling = make_dir("dangling");
  stdfs::create_symlink(dangling / "nowhere", dangling / ".git");
  EXPECT_FALSE(is_git_repository(dangling));
}

TEST_F(GitTest, GitInitCreatesARepository) {
  const auto dir = make_dir("fresh");
  ASSERT_TRUE(git_init(dir));
  EXPECT_TRUE(is_git_repository(dir));
  EXPECT_TRUE(fs::is_directory(dir / ".git"));
}

// With a plain file at .git, git reads it as a gitfile and refuses. The expected text is git's own
// wording, path and newline included, so it depends on the installed git.
TEST_F(GitTest, GitInitFailureCarriesGitsStandardError) {
  const auto dir = make_dir("bad");
  write_file(dir / ".git", "garbage\n");
  const auto result = git_init(dir);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "git init failed: fatal: invalid gitfile format: " + (dir / ".git").string() + "\n");
}

// When git cannot be started, the OS error text alone comes back, without the "git init failed"
// prefix.
TEST_F(GitTest, GitThatCannotStartGivesTheOperatingSystemsText) {
  const auto dir = make_dir("somewhere");
  set_env("PATH", make_dir("empty").string());
  const auto result = git_init(dir);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "No such file or directory");

  // With the empty PATH dropped, git is found, but a root that does not exist cannot serve as its
  // working directory, so the start fails with the same text.
  set_env("PATH", std::nullopt);
  const auto missing_root = git_init(dir / "missing");
  ASSERT_FALSE(missing_root);
  EXPECT_EQ(missing_root.error().message(), "No such file or directory");
}

// Only the prefix is compared, because the rest of git's text names a path. The trailing newline
// confirms the text is not trimmed.
TEST_F(GitTest, GitAddAllOutsideARepositoryFails) {
  const auto dir = make_dir("plain");
  const auto result = git_add_all(dir);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message().starts_with("git add failed: fatal: not a git repository"))
      << result.error().message();
  EXPECT_TRUE(result.error().message().ends_with("\n"));
}

// Double spaces, quotes, $HOME and * reach the commit verbatim, since argv is never
// shell-expanded. last_message's trailing newline comes from git's output.
TEST_F(GitTest, CommitAllPassesTheMessageUnchanged) {
  const auto repo = make_repo("repo");
  write_file(repo / "second.txt", "two\n");
  ASSERT_TRUE(commit_all(repo, "kestl: add  \"two\"; $HOME *"));
  EXPECT_EQ(last_message(repo), "kestl: add  \"two\"; $HOME *\n");
}

TEST_F(GitTest, CommitAllOutsideAGitRepositoryDoesNothing) {
  const auto dir = make_dir("plain");
  write_file(dir / "file", "x\n");
  // With an empty PATH, any attempt to start git would fail, so this success shows that no git
  // command ran.
  set_env("PATH", make_dir("empty").string());  // git is never started
  EXPECT_TRUE(commit_all(dir, "kestl: nothing"));
  EXPECT_FALSE(stdfs::exists(dir / ".git"));
}

// make_repo leaves one commit, "first", and nothing changed. The diff therefore finds nothing
// staged, and the history stays as it was.
TEST_F(GitTest, CommitAllWithNothingStagedMakesNoCommit) {
  const auto repo = make_repo("repo");
  ASSERT_TRUE(commit_all(repo, "kestl: nothing"));
  EXPECT_EQ(commit_count(repo), 1);
  EXPECT_EQ(last_message(repo), "first\n");
}

// A new file and a modified one go into a single commit, and the clean status afterwards shows
// nothing was left unstaged.
TEST_F(GitTest, CommitAllCommitsEveryChangeOnce) {
  const auto repo = make_repo("repo");
  write_file(repo / "new.txt", "new\n");
  write_file(repo / "first.txt", "changed\n");
  ASSERT_TRUE(commit_all(repo, "kestl: exclude add *.log"));
  EXPECT_EQ(commit_count(repo), 2);
  EXPECT_EQ(last_message(repo), "kestl: exclude add *.log\n");
  EXPECT_EQ(git(repo, {"status", "--porcelain"}), "");
}

// The repository has no HEAD yet, so "git diff --cached" must still report the staged file for the
// first commit to be made.
TEST_F(GitTest, CommitAllMakesTheFirstCommitOfAnEmptyRepository) {
  const auto dir = make_dir("empty-repo");
  ASSERT_TRUE(git_init(dir));
  write_file(dir / "a.txt", "a\n");
  ASSERT_TRUE(commit_all(dir, "kestl: first"));
  EXPECT_EQ(commit_count(dir), 1);
}

// An empty global config plus user.useConfigOnly stops git from guessing an identity. The commit
// step therefore fails with untouched wording, newline kept, and the commit count stays at 1.
TEST_F(GitTest, CommitAllWithoutIdentityReportsGitCommitFailure) {
  const auto repo = make_repo("repo");
  const auto empty_config = make_dir("config") / "empty";
  write_file(empty_config, "");
  set_env("GIT_CONFIG_GLOBAL", empty_config.string());
  git(repo, {"config", "user.useConfigOnly", "true"});
  write_file(repo / "new.txt", "new\n");

  const auto result = commit_all(repo, "kestl: change");
  ASSERT_FALSE(result);
  const std::string& message = result.error().message();
  EXPECT_TRUE(message.starts_with("git commit failed: ")) << message;
  EXPECT_NE(message.find("Please tell me who you are"), std::string::npos) << message;
  EXPECT_TRUE(message.ends_with("\n"));
  EXPECT_EQ(commit_count(repo), 1);
}

// An empty .git directory is enough to pass is_git_repository, and with no encrypted-items list
// staging is just the add. The add covers the whole tree (":/") but excludes anything named
// .kestl-write-* or .kestl-move-*, and everything below the latter. The fake diff's status 1 means
// something is staged, so commit follows with the message as one argument.
TEST_F(GitTest, CommitAllRunsAddDiffAndCommitWithTheirExactArguments) {
  const auto repo = make_dir("repo");
  stdfs::create_directory(repo / ".git");
  const auto bin = fake_program("git", logging_git(1));
  set_env("PATH", bin.string());
  ASSERT_TRUE(commit_all(repo, "kestl: two words"));
  EXPECT_EQ(fs::read_file(bin / "calls").value_or(""),
            "add\n-A\n--\n:/\n:(top,exclude,glob)**/.kestl-write-*\n"
            ":(top,exclude,glob)**/.kestl-move-*\n:(top,exclude,glob)**/.kestl-move-*/**\n--\n"
            "diff\n--cached\n--quiet\n--exit-code\n--\n"
            "commit\n-m\nkestl: two words\n--\n");
}

// A diff status of 0 means nothing is staged, so the log must not contain a commit call.
TEST_F(GitTest, CommitAllStopsWhenTheDiffFindsNothing) {
  const auto repo = make_dir("repo");
  stdfs::create_directory(repo / ".git");
  const auto bin = fake_program("git", logging_git(0));
  set_env("PATH", bin.string());
  ASSERT_TRUE(commit_all(repo, "kestl: nothing"));
  EXPECT_EQ(fs::read_file(bin / "calls").value_or("").find("commit"), std::string::npos);
}

// A diff status of 2 is neither 0 nor 1, so the run fails with the diff's standard error
// untouched, and the commit step is never reached.
TEST_F(GitTest, CommitAllFailsOnAnyOtherDiffStatus) {
  const auto repo = make_dir("repo");
  stdfs::create_directory(repo / ".git");
  const auto bin = fake_program("git", logging_git(2));
  set_env("PATH", bin.string());
  const auto result = commit_all(repo, "kestl: x");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "git diff --cached failed: diff says no\n");
  EXPECT_EQ(fs::read_file(bin / "calls").value_or("").find("commit"), std::string::npos);
}

TEST_F(GitTest, CommitAllFailsWhenTheDiffIsKilled) {
  const auto repo = make_dir("repo");
  stdfs::create_directory(repo / ".git");
  // The script sends SIGKILL to its own shell ($$) only for diff, so the run ends by signal with
  // empty standard error.
  set_env("PATH", fake_program("git", "[ \"$1\" = diff ] && kill -9 $$\nexit 0\n").string());
  const auto result = commit_all(repo, "kestl: x");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "git diff --cached failed: ");
}

// The variables that would send git to another repository, work tree, index or object store.
const std::vector<std::string> k_repository_variables = {"GIT_DIR",
                                                         "GIT_WORK_TREE",
                                                         "GIT_INDEX_FILE",
                                                         "GIT_OBJECT_DIRECTORY",
                                                         "GIT_ALTERNATE_OBJECT_DIRECTORIES",
                                                         "GIT_COMMON_DIR",
                                                         "GIT_NAMESPACE",
                                                         "GIT_PREFIX",
                                                         "GIT_CEILING_DIRECTORIES"};

// The fake git writes its whole environment to bin/env, replacing the file on each run, so each
// form is checked on its own listing. KESTL_TEST_PASSED shows that other variables do still reach
// git. A "NAME=" prefix match cannot confuse GIT_DIR with GIT_COMMON_DIR.
TEST_F(GitTest, NeitherFormPassesOnTheVariablesThatChooseAnotherRepository) {
  const auto repo = make_dir("repo");
  const auto bin = fake_program("git", "/usr/bin/env > \"${0%/*}/env\"\n");
  set_env("PATH", bin.string());
  set_env("KESTL_TEST_PASSED", "yes");
  for (const std::string& name : k_repository_variables) {
    set_env(name.c_str(), "/elsewhere");
  }
  for (const bool scoped : {false, true}) {
    SCOPED_TRACE(scoped ? "scoped" : "plain");
    const auto ran = scoped ? run_scoped(repo, {"status"}) : run_plain(repo, {"status"});
    ASSERT_TRUE(ran && ran->ok()) << (ran ? ran->err : ran.error().message());
    const std::vector<std::string> lines =
        text::split(fs::read_file(bin / "env").value_or(""), '\n');
    EXPECT_NE(std::find(lines.begin(), lines.end(), "KESTL_TEST_PASSED=yes"), lines.end());
    for (const std::string& name : k_repository_variables) {
      EXPECT_EQ(
          std::count_if(lines.begin(), lines.end(),
                        [&](const std::string& line) { return line.starts_with(name + "="); }),
          0)
          << name;
    }
  }
}

// The other repository's history, status, index and object count are snapshotted once. For each
// variable, a fresh repository is committed with the variable pointing into the other repository.
// The commit must land in the fresh repository, and the snapshot must stay unchanged.
TEST_F(GitTest, CommitAllCommitsIntoItsRepositoryWhereverTheVariablesPoint) {
  const auto other = make_repo("other");
  // Everything a change to the other repository would show: history, index, objects.
  const auto state = [&] {
    return git(other, {"log", "--format=%H %s"}) + git(other, {"status", "--porcelain"}) +
           git(other, {"ls-files", "--stage"}) + git(other, {"count-objects"});
  };
  const std::string before = state();
  const std::vector<std::pair<std::string, stdfs::path>> cases = {
      {"GIT_DIR", other / ".git"},
      {"GIT_WORK_TREE", other},
      {"GIT_INDEX_FILE", other / ".git/index"},
      {"GIT_OBJECT_DIRECTORY", other / ".git/objects"},
      {"GIT_COMMON_DIR", other / ".git"},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name);
    const auto repo = make_repo("repo-" + name);
    write_file(repo / "second.txt", "two\n");
    {
      // The variable is set only inside this block, so the checking git calls below run without
      // it.
      const test::ScopedEnv pointed(name.c_str(), value.string());
      ASSERT_TRUE(commit_all(repo, "kestl: second"));
    }
    EXPECT_EQ(git(repo, {"log", "--format=%s"}), "kestl: second\nfirst\n");
    EXPECT_EQ(git(repo, {"ls-files"}), "first.txt\nsecond.txt\n");
    EXPECT_EQ(git(repo, {"status", "--porcelain"}), "");
    EXPECT_EQ(state(), before);
  }
}

TEST_F(GitTest, RunScopedWorksFromAnyDirectory) {
  const auto repo = make_repo("repo");
  write_file(repo / "untracked.txt", "u\n");
  // Running from an unrelated directory shows that the scoped form finds the repository through
  // its --git-dir and --work-tree arguments alone. The untracked path is still shown relative to
  // the work tree.
  const test::ScopedCwd elsewhere(make_dir("elsewhere"));
  const auto result = run_scoped(repo, {"status", "--porcelain"});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->ok()) << result->err;
  EXPECT_EQ(result->out, "?? untracked.txt\n");
}

}  // namespace
}  // namespace kestl::git
