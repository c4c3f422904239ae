#include "git/repository.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "git/test_git.hpp"

namespace kestl::git {
namespace {

namespace stdfs = std::filesystem;
using test::write_file;

// A repository "a" whose main branch tracks origin/main in a bare remote, and helpers for a
// second clone that pushes from elsewhere.
class RepositoryTest : public testing::GitTest {
 protected:
  RepositoryTest() : a_(make_repo("a")), remote_(make_dir("remote.git")) {
    git(remote_, {"init", "-q", "--bare"});
    git(a_, {"remote", "add", "origin", remote_.string()});
    git(a_, {"push", "-q", "-u", "origin", "main"});
  }

  // A second clone of the remote, as another machine has it.
  stdfs::path clone(const std::string& name) const {
    const stdfs::path path = make_dir(name);
    git(path, {"clone", "-q", remote_.string(), "."});
    return path;
  }

  // Writes `content` to `file` in `repo` and commits it.
  static void commit_file(const stdfs::path& repo, const std::string& file,
                          const std::string& content) {
    write_file(repo / file, content);
    git(repo, {"add", "-A"});
    git(repo, {"commit", "-q", "-m", "change " + file});
  }

  // Commits a change made in another clone and pushes it to the remote.
  void push_from_elsewhere(const std::string& file, const std::string& content) const {
    const stdfs::path b = clone("b");
    commit_file(b, file, content);
    git(b, {"push", "-q"});
  }

  const Upstream origin_main_{"main", "origin", "main"};
  stdfs::path a_;
  stdfs::path remote_;
};

TEST_F(RepositoryTest, AheadAndBehindCountAgainstTheFetchedUpstream) {
  push_from_elsewhere("b.txt", "b\n");
  commit_file(a_, "a1.txt", "1\n");
  commit_file(a_, "a2.txt", "2\n");
  const Repository repo(a_);

  EXPECT_EQ(repo.commits_behind(origin_main_).value_or(99), 0U);  // not fetched yet
  ASSERT_TRUE(repo.fetch("origin"));
  EXPECT_EQ(repo.commits_behind(origin_main_).value_or(99), 1U);
  EXPECT_EQ(repo.commits_ahead(origin_main_).value_or(99), 2U);

  // A branch the remote does not have yet.
  const auto missing = repo.commits_ahead({"laptop", "origin", "laptop"});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("Failed to count commits: "))
      << missing.error().message();
  EXPECT_TRUE(missing.error().message().ends_with(
      "\nIf origin/laptop does not exist yet, make the first push by hand: git -C " + a_.string() +
      " push -u origin laptop"))
      << missing.error().message();
}

TEST_F(RepositoryTest, DivergedHistoriesMergeIntoOneCommitThatPushes) {
  push_from_elsewhere("b.txt", "b\n");
  commit_file(a_, "a.txt", "a\n");
  const Repository repo(a_);
  ASSERT_TRUE(repo.fetch("origin"));

  const auto conflicts = repo.merge_or_abort(origin_main_);
  ASSERT_TRUE(conflicts) << conflicts.error().message();
  EXPECT_TRUE(conflicts->empty());
  EXPECT_EQ(last_message(a_), "Merge origin/main into main\n");
  EXPECT_EQ(git(a_, {"ls-files"}), "a.txt\nb.txt\nfirst.txt\n");

  ASSERT_TRUE(repo.push(origin_main_, /*force=*/false));
  ASSERT_TRUE(repo.fetch("origin"));
  EXPECT_EQ(repo.commits_ahead(origin_main_).value_or(99), 0U);
  EXPECT_EQ(repo.commits_behind(origin_main_).value_or(99), 0U);
}

TEST_F(RepositoryTest, AConflictingMergeNamesThePathsAndLeavesNothingHalfMerged) {
  push_from_elsewhere("first.txt", "from b\n");
  commit_file(a_, "first.txt", "from a\n");
  commit_file(a_, "a.txt", "a\n");
  const std::string head = git(a_, {"rev-parse", "HEAD"});
  const Repository repo(a_);
  ASSERT_TRUE(repo.fetch("origin"));

  const auto conflicts = repo.merge_or_abort(origin_main_);
  ASSERT_TRUE(conflicts) << conflicts.error().message();
  EXPECT_EQ(*conflicts, std::vector<std::string>{"first.txt"});
  EXPECT_FALSE(stdfs::exists(a_ / ".git/MERGE_HEAD"));
  EXPECT_EQ(git(a_, {"status", "--porcelain"}), "");
  EXPECT_EQ(git(a_, {"rev-parse", "HEAD"}), head);
  EXPECT_EQ(test::read_file(a_ / "first.txt"), "from a\n");
}

TEST_F(RepositoryTest, UpstreamIsTheTrackingBranchThenTheGivenRemoteThenTheBranchsConfig) {
  const Repository repo(a_);
  struct Case {
    std::string setup;  // what was done to the branch's configuration
    std::string remote;
    std::string remote_branch;
    std::optional<Upstream> upstream;
  };
  const std::vector<Case> cases = {
      {"tracking", " backup ", "trunk", origin_main_},
      {"untracked", "", "", std::nullopt},
      {"untracked", " backup ", "  ", Upstream{"main", "backup", "main"}},
      {"untracked", "backup", " trunk ", Upstream{"main", "backup", "trunk"}},
      // Set, but never fetched: git has no tracking branch for it.
      {"configured", "", "", Upstream{"main", "mirror", "trunk"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup + " [" + c.remote + "] [" + c.remote_branch + "]");
    if (c.setup == "untracked") {
      git(a_, {"branch", "--unset-upstream"});
    } else if (c.setup == "configured") {
      git(a_, {"config", "branch.main.remote", "mirror"});
      git(a_, {"config", "branch.main.merge", "refs/heads/trunk"});
    }
    const auto found = repo.upstream("main", c.remote, c.remote_branch);
    ASSERT_TRUE(found) << found.error().message();
    EXPECT_EQ(*found, c.upstream);
    git(a_, {"branch", "--set-upstream-to=origin/main"});
  }
}

TEST_F(RepositoryTest, CurrentBranchIsNamedAndADetachedHeadHasNone) {
  const Repository repo(a_);
  EXPECT_EQ(repo.current_branch().value_or(""), "main");
  git(a_, {"checkout", "-q", "--detach"});
  const auto detached = repo.current_branch();
  ASSERT_FALSE(detached);
  EXPECT_EQ(detached.error().message(), "No active branch detected");
}

TEST_F(RepositoryTest, CommitSaysWhetherItCommitted) {
  const Repository repo(a_);
  EXPECT_EQ(repo.commit("kestl: nothing").value_or(true), false);
  write_file(a_ / "new.txt", "new\n");
  EXPECT_EQ(repo.has_changes().value_or(false), true);
  EXPECT_EQ(repo.commit("kestl: new").value_or(false), true);
  EXPECT_EQ(last_message(a_), "kestl: new\n");
  EXPECT_EQ(repo.has_changes().value_or(true), false);
}

TEST_F(RepositoryTest, ACommitFailureIsTrimmedAndFallsBackToStandardOutput) {
  struct Case {
    std::string fake_git;  // how the fake git treats "diff" and "commit"; "add" succeeds
    std::string message;
  };
  const std::vector<Case> cases = {
      {"[ \"$1\" = diff ] && { printf '  no index\\n\\n' >&2; exit 2; }",
       "git diff --cached failed: no index"},
      {"[ \"$1\" = diff ] && kill -9 $$", "git diff --cached failed"},
      {"[ \"$1\" = diff ] && exit 1\n[ \"$1\" = commit ] && { echo 'hook said no'; exit 1; }",
       "git commit failed: hook said no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fake_git);
    set_env("PATH", fake_program("git", c.fake_git + "\nexit 0\n").string());
    const auto committed = Repository(a_).commit("kestl: x");
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().message(), c.message);
  }
}

}  // namespace
}  // namespace kestl::git
