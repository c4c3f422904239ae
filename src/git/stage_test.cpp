/*
 * Tests of staging through commit_all on real repositories. One test checks that every stored copy
 * of a listed secret ends up ignored and out of the index, while other files are committed and the
 * copies stay on disk. The other checks that a symbolic link on the way to a copy, or at
 * .gitignore, stops the commit before anything is written through it.
 */
#include "git/stage.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "git/runner.hpp"
#include "git/test_git.hpp"
#include "util/fs.hpp"

namespace kestl::git {
namespace {

namespace stdfs = std::filesystem;
using test::write_file;
using testing::GitTest;

// Every storage holds a copy of a listed secret, some tracked since before they were listed.
TEST_F(GitTest, CommitKeepsEveryStoredCopyOfAListedSecretOutOfGit) {
  // These copies were committed before the list existed, so they must be untracked rather than
  // merely ignored. not/stored has no copy, so it gets no .gitignore line. The new lines follow
  // the existing "*.swp" in order: common, then root, then profiles by sorted name. The name a*b
  // is read literally, so it stays tracked.
  const stdfs::path repo = make_repo("repo");
  write_file(repo / "common/.netrc", "password one\n");
  write_file(repo / "profiles/work/.ssh/id", "private key\n");
  git(repo, {"add", "-A"});
  git(repo, {"commit", "-q", "-m", "before the list"});
  write_file(repo / ".kestl/encrypted-items", ".netrc\n.ssh\nnot/stored\n");
  write_file(repo / ".gitignore", "*.swp");
  write_file(repo / "common/.netrc", "password two\n");
  write_file(repo / "profiles/default/.netrc", "password three\n");
  write_file(repo / ".netrc", "password four\n");
  write_file(repo / "profiles/work/.ssh/id_new", "second key\n");
  write_file(repo / "profiles/work/a*b", "not a secret\n");

  ASSERT_TRUE(commit_all(repo, "kestl: change"));

  EXPECT_EQ(git(repo, {"ls-files"}),
            ".gitignore\n.kestl/encrypted-items\nfirst.txt\nprofiles/work/a*b\n");
  EXPECT_EQ(fs::read_file(repo / ".gitignore").value_or(""),
            "*.swp\ncommon/.netrc\n.netrc\nprofiles/default/.netrc\nprofiles/work/.ssh\n");
  EXPECT_EQ(git(repo, {"show", "HEAD", "--", "common/.netrc"}).find("password two"),
            std::string::npos);
  EXPECT_EQ(fs::read_file(repo / "common/.netrc").value_or(""), "password two\n");
  EXPECT_EQ(git(repo, {"status", "--porcelain"}), "");
}

// Each case replaces one step of the path with a link out of the repository. The commit fails with
// the link's name, no commit is made, and the file outside stays empty.
TEST_F(GitTest, CommitRefusesToFollowALinkOnTheWayToASecretsCopies) {
  struct Case {
    std::string link;  // a link out of the repository
    bool to_file;      // to a file rather than a directory
  };
  const std::vector<Case> cases = {
      {"profiles/evil", false}, {"profiles", false}, {"common", false}, {".gitignore", true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const stdfs::path repo = make_repo("repo" + std::to_string(++n));
    const stdfs::path outside = make_dir("outside" + std::to_string(n));
    write_file(outside / "ignore", "");
    write_file(repo / ".kestl/encrypted-items", ".netrc\n");
    write_file(repo / "common/.bashrc", "alias\n");
    stdfs::create_directories((repo / c.link).parent_path());
    stdfs::remove_all(repo / c.link);
    stdfs::create_symlink(c.to_file ? outside / "ignore" : outside, repo / c.link);
    write_file(repo / "profiles/work/.netrc", "stored\n");

    const auto committed = commit_all(repo, "kestl: change");
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().message(),
              "Cannot use " + c.link +
                  ": it is a symbolic link, and kestl never follows a link out of the repository.");
    EXPECT_EQ(commit_count(repo), 1);
    EXPECT_EQ(fs::read_file(outside / "ignore").value_or("?"), "");
  }
}

}  // namespace
}  // namespace kestl::git
