/*
 * Tests the porcelain parser against a table of raw outputs and their expected entries, then runs
 * git_status_entries in GitTest's scratch repositories. The repository tests rely on make_repo
 * committing first.txt, so rewriting that file shows up as a tracked change.
 */
#include "git/status.hpp"

#include <gtest/gtest.h>

#include "git/test_git.hpp"

namespace kestl::git {
namespace {

using test::write_file;
using testing::GitTest;

TEST(GitStatusParser, ReducesPorcelainLinesToPathAndTracked) {
  struct Case {
    std::string output;
    std::vector<StatusEntry> entries;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"?? new.txt\n", {{"new.txt", false}}},
      {" M changed.txt\nA  added.txt\nD  gone.txt\n",
       {{"changed.txt", true}, {"added.txt", true}, {"gone.txt", true}}},
      {"MM both.txt\nUU conflict.txt\n", {{"both.txt", true}, {"conflict.txt", true}}},
      {"R  old.txt -> new.txt\n", {{"old.txt -> new.txt", true}}},
      {"?? \"sp ace.txt\"\n", {{"\"sp ace.txt\"", false}}},
      {"?? no-newline.txt", {{"no-newline.txt", false}}},
      {"?? crlf.txt\r\n M next.txt\r\n", {{"crlf.txt", false}, {"next.txt", true}}},
      {" M  padded.txt  \n", {{"padded.txt", true}}},
      {"   ignored-two-spaces.txt\n", {}},
      {"?\n??\n?? \n??    \n", {}},
      {"\n\n?? after-blank.txt\n", {{"after-blank.txt", false}}},
      {"?? bad\xff.txt\n", {{"bad\xEF\xBF\xBD.txt", false}}},
      {"!! ignored.txt\n", {{"ignored.txt", true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(parse_status_porcelain(c.output), c.entries);
  }
}

TEST_F(GitTest, StatusEntriesListsUntrackedAndTrackedChanges) {
  const auto repo = make_repo("repo");
  write_file(repo / "first.txt", "changed\n");
  write_file(repo / "new.txt", "new\n");
  const auto entries = git_status_entries(repo);
  ASSERT_TRUE(entries) << entries.error().message();
  EXPECT_EQ(*entries, (std::vector<StatusEntry>{{"first.txt", true}, {"new.txt", false}}));
}

TEST_F(GitTest, StatusEntriesOfACleanTreeIsEmpty) {
  const auto entries = git_status_entries(make_repo("repo"));
  ASSERT_TRUE(entries);
  EXPECT_TRUE(entries->empty());
}

TEST_F(GitTest, StatusEntriesOutsideARepositoryFails) {
  const auto entries = git_status_entries(make_dir("plain"));
  ASSERT_FALSE(entries);
  // GitTest sets GIT_CEILING_DIRECTORIES to the scratch area, so git cannot find a repository
  // above the plain directory and fails with this message.
  EXPECT_TRUE(
      entries.error().message().starts_with("git status failed: fatal: not a git repository"))
      << entries.error().message();
}

}  // namespace
}  // namespace kestl::git
