/*
 * Tests `kestl exclude add`, `rm` and `list`, which edit the repository's .kestlignore and commit
 * each change. The fixture's constructor runs `kestl init --quiet` before every test, so each case
 * starts from a fresh repository with git, and ignore_file reads the file back. The cases pin down
 * trimming, duplicate handling, appending after a last line without a line break, the error texts,
 * and how git settings change the commit.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/repository.hpp"
#include "support/sandbox.hpp"

namespace kestl::test {
namespace {

// A sandbox with an initialised repository (git included).
class ExcludeCommand : public ::testing::Test {
 protected:
  // ASSERT cannot be used in a constructor, so a failed init is reported with EXPECT and the test
  // body still runs.
  ExcludeCommand() {
    const RunResult init = home_.kestl({"init", "--quiet"});
    EXPECT_EQ(init.status, 0) << init.err;
  }

  std::string ignore_file() { return home_.read(home_.repo() / ".kestlignore"); }

  Sandbox home_;
};

TEST_F(ExcludeCommand, AddWritesThePatternAndCommits) {
  const RunResult r = home_.kestl({"exclude", "add", "*.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ignore_file(), "*.log\n");
  // Exactly one subject is listed: the add's own commit.
  EXPECT_EQ(commit_subjects(home_), "kestl: exclude add *.log\n");
  EXPECT_EQ(repo_git(home_, {"status", "--porcelain"}).out, "");
}

// The second add finds the pattern already present, so the file and the history stay as they were
// after the first add.
TEST_F(ExcludeCommand, AddTwiceLeavesOneLineAndOneCommit) {
  ASSERT_EQ(home_.kestl({"exclude", "add", "*.log"}).status, 0);
  const RunResult r = home_.kestl({"exclude", "add", "*.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ignore_file(), "*.log\n");
  EXPECT_EQ(commit_subjects(home_), "kestl: exclude add *.log\n");
}

// The stored pattern is trimmed, so the second add of "*.log" matches it and commits nothing. The
// commit message keeps the leading spaces of the argument as it was typed.
TEST_F(ExcludeCommand, AddTrimsSurroundingSpaces) {
  ASSERT_EQ(home_.kestl({"exclude", "add", "  *.log  "}).status, 0);
  ASSERT_EQ(home_.kestl({"exclude", "add", "*.log"}).status, 0);
  EXPECT_EQ(ignore_file(), "*.log\n");
  EXPECT_EQ(repo_git(home_, {"log", "-1", "--pretty=format:%B"}).out,
            "kestl: exclude add   *.log\n");
}

// A line break is inserted before the new pattern, so ".cache/" and "*.swp" do not run together on
// one line.
TEST_F(ExcludeCommand, AddAppendsAfterALastLineWithoutLineBreak) {
  home_.write(home_.repo() / ".kestlignore", "# mine\n.cache/");
  ASSERT_EQ(home_.kestl({"exclude", "add", "*.swp"}).status, 0);
  EXPECT_EQ(ignore_file(), "# mine\n.cache/\n*.swp\n");
}

// A pattern of spaces only is empty once trimmed, and the file is not created for it.
TEST_F(ExcludeCommand, AddOfAnEmptyPatternFails) {
  const RunResult r = home_.kestl({"exclude", "add", "   "});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: Pattern cannot be empty\n");
  EXPECT_FALSE(home_.exists(home_.repo() / ".kestlignore"));
}

TEST_F(ExcludeCommand, AddWithoutRepositoryDirectoryFailsToWrite) {
  // The configuration points the repository at a directory that does not exist, so writing fails
  // and the error shows its cause below a "Caused by:" line.
  home_.write(home_.config_path(), "[core]\nrepo = \"~/nowhere\"\n");
  const RunResult r = home_.kestl({"exclude", "add", "*.log"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Error: Failed to write .kestlignore\n\nCaused by:\n    No such file or directory\n");
}

TEST_F(ExcludeCommand, RmRemovesEveryLineWithThePatternAndCommits) {
  // Lines are compared after trimming, so both "*.log" and "  *.log " are removed while the
  // comment and ".cache/" stay.
  home_.write(home_.repo() / ".kestlignore", "*.log\n# keep\n  *.log \n.cache/\n");
  const RunResult r = home_.kestl({"exclude", "rm", "*.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ignore_file(), "# keep\n.cache/\n");
  EXPECT_EQ(commit_subjects(home_), "kestl: exclude remove *.log\n");
}

TEST_F(ExcludeCommand, RmOfTheLastPatternLeavesAnEmptyFile) {
  ASSERT_EQ(home_.kestl({"exclude", "add", "*.log"}).status, 0);
  ASSERT_EQ(home_.kestl({"exclude", "rm", " *.log "}).status, 0);
  EXPECT_EQ(ignore_file(), "");
  // The file stays in place, just empty. Subjects are listed newest first, and the remove's
  // subject keeps the argument's spaces as typed.
  EXPECT_EQ(commit_subjects(home_), "kestl: exclude remove  *.log\nkestl: exclude add *.log\n");
}

TEST_F(ExcludeCommand, RmOfAMissingPatternFails) {
  home_.write(home_.repo() / ".kestlignore", "*.log\n");
  // The message names the trimmed pattern. The empty subject list shows that neither the
  // hand-written file nor the failed rm was committed.
  const RunResult r = home_.kestl({"exclude", "rm", "  *.tmp  "});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: Pattern '*.tmp' not found in .kestlignore\n");
  EXPECT_EQ(ignore_file(), "*.log\n");
  EXPECT_EQ(commit_subjects(home_), "");
}

TEST_F(ExcludeCommand, RmWithoutTheFileFails) {
  const RunResult r = home_.kestl({"exclude", "rm", "*.log"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: .kestlignore does not exist\n");
}

TEST_F(ExcludeCommand, ListPrintsTrimmedPatternsInFileOrder) {
  // list skips blank lines and "#" comments, trims what is left, keeps "!" patterns, and prints in
  // file order without sorting.
  home_.write(home_.repo() / ".kestlignore",
              "# header\nzeta\n\n   alpha  \n# another\n!keep.log\n*.log");
  const RunResult r = home_.kestl({"exclude", "list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "zeta\nalpha\n!keep.log\n*.log\n");
}

TEST_F(ExcludeCommand, ListOfACommentsOnlyFileSaysThereAreNoPatterns) {
  home_.write(home_.repo() / ".kestlignore", "# nothing\n\n   # here\n");
  const RunResult r = home_.kestl({"exclude", "list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "No patterns in .kestlignore\n");
}

TEST_F(ExcludeCommand, ListWithoutTheFileSaysThereAreNoPatterns) {
  const RunResult r = home_.kestl({"exclude", "list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "No patterns in .kestlignore\n");
}

TEST_F(ExcludeCommand, GitDisabledMeansNoCommit) {
  // With git disabled in the configuration, the file still changes but no commit is made.
  home_.write(home_.config_path(), "[git]\nenable = false\n");
  ASSERT_EQ(home_.kestl({"exclude", "add", "*.log"}).status, 0);
  EXPECT_EQ(ignore_file(), "*.log\n");
  EXPECT_EQ(commit_subjects(home_), "");
}

TEST_F(ExcludeCommand, FailedCommitIsOnlyAWarning) {
  // An empty global git configuration together with user.useConfigOnly leaves git without a
  // committer identity, so the commit fails. The change to the file is kept, the exit status stays
  // 0, and the warning goes to stdout.
  home_.write(home_.root() / "empty-gitconfig", "");
  home_.set_env("GIT_CONFIG_GLOBAL", (home_.root() / "empty-gitconfig").string());
  ASSERT_EQ(repo_git(home_, {"config", "user.useConfigOnly", "true"}).status, 0);
  const RunResult r = home_.kestl({"exclude", "add", "*.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("\u26A0 Automatic commit failed: git commit failed: ")) << r.out;
  EXPECT_EQ(ignore_file(), "*.log\n");
}

}  // namespace
}  // namespace kestl::test
