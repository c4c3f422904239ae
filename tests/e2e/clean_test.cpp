/*
 * End-to-end tests of clean, built on a local make_repository that takes only a Sandbox: it
 * initialises a repository with empty directories inside the common/ and profiles/<name>/
 * storages, some nested, and empty directories outside them that clean must not touch. The tests
 * check that removal goes deepest first, so that parents emptied by it are removed too, along with
 * the exact output and the commit subject. They also cover --dry-run, --quiet, colour under
 * CLICOLOR_FORCE, and skipping a directory that cannot be removed.
 */
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/repository.hpp"
#include "support/sandbox.hpp"

namespace kestl::test {
namespace {

namespace stdfs = std::filesystem;

// An initialised repository with empty directories in both kinds of storage, nested ones among
// them, and empty directories elsewhere that clean must leave alone.
void make_repository(Sandbox& home) {
  ASSERT_EQ(home.kestl({"init"}).status, 0);
  home.write(home.repo() / "common/.bashrc", "bashrc");
  home.write(home.repo() / "common/.config/git/config", "config");
  for (const char* dir :
       {"common/.config/empty", "profiles/work/.config/nvim/lua", "profiles/work/.local/a",
        "profiles/work/.local/b", "profiles/laptop", ".kestl/empty", "legacy-empty"}) {
    home.mkdir(home.repo() / dir);
  }
  // This path is relative to HOME, so it is outside the repository.
  home.mkdir(".cache/empty");
}

TEST(Clean, RemovesEmptyStorageDirectoriesDeepestFirstAndCommits) {
  Sandbox home;
  make_repository(home);
  // Directories alone are invisible to git; a pending file gives the commit something to hold.
  home.write(home.repo() / "common/.profile", "profile");
  // Taken after the pending file is written, so the only change expected afterwards is the one new
  // subject on top.
  const std::string before = commit_subjects(home);

  const RunResult r = home.kestl({"clean"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The seven are common/.config/empty, the lua, nvim and .config chain, and a, b and .local;
  // common/.config itself stays because it still holds git/config.
  EXPECT_EQ(r.out,
            "  Removed: common/.config/empty\n"
            "  Removed: profiles/work/.config/nvim/lua\n"
            "  Removed: profiles/work/.config/nvim\n"
            "  Removed: profiles/work/.config\n"
            "  Removed: profiles/work/.local/a\n"
            "  Removed: profiles/work/.local/b\n"
            "  Removed: profiles/work/.local\n"
            "\n"
            "Cleaned: 7 empty directories removed\n");
  EXPECT_EQ(r.err, "");
  for (const char* gone :
       {"common/.config/empty", "profiles/work/.config", "profiles/work/.local"}) {
    EXPECT_FALSE(home.exists(home.repo() / gone)) << gone;
  }
  // The storage roots stay even when empty, and so does everything outside the storages.
  for (const char* kept : {"common/.config/git/config", "profiles/work", "profiles/laptop",
                           ".kestl/empty", "legacy-empty"}) {
    EXPECT_TRUE(home.exists(home.repo() / kept)) << kept;
  }
  EXPECT_TRUE(home.exists(".cache/empty"));
  // The new subject comes first because commit_subjects lists the newest first, above the earlier
  // history.
  EXPECT_EQ(commit_subjects(home), "kestl: clean 7 empty directories\n" + before);

  // A second run has nothing left, since the first one emptied every candidate.
  const RunResult again = home.kestl({"clean"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "Nothing to clean.\n");
}

TEST(Clean, DryRunListsWhatTheRealRunRemovesAndChangesNothing) {
  Sandbox home;
  make_repository(home);
  home.write(home.repo() / "common/.profile", "profile");
  const std::string before = commit_subjects(home);

  const RunResult r = home.kestl({"clean", "--dry-run"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Parents that only the removal of their children empties are listed too.
  EXPECT_EQ(r.out,
            "  Would remove: common/.config/empty\n"
            "  Would remove: profiles/work/.config/nvim/lua\n"
            "  Would remove: profiles/work/.config/nvim\n"
            "  Would remove: profiles/work/.config\n"
            "  Would remove: profiles/work/.local/a\n"
            "  Would remove: profiles/work/.local/b\n"
            "  Would remove: profiles/work/.local\n"
            "\n"
            "Would clean: 7 empty directories would be removed\n");
  // Only the deepest directories are checked, because their presence implies that every parent
  // still exists.
  for (const char* kept : {"common/.config/empty", "profiles/work/.config/nvim/lua",
                           "profiles/work/.local/a", "profiles/work/.local/b"}) {
    EXPECT_TRUE(home.exists(home.repo() / kept)) << kept;
  }
  EXPECT_EQ(commit_subjects(home), before);
}

TEST(Clean, QuietPrintsNothingButStillRemovesAndCommits) {
  Sandbox home;
  make_repository(home);
  home.write(home.repo() / "common/.profile", "profile");

  const RunResult r = home.kestl({"clean", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(home.exists(home.repo() / "profiles/work/.config"));
  // 33 is the length of "kestl: clean 7 empty directories" plus its newline, so only the newest
  // subject is compared.
  EXPECT_EQ(commit_subjects(home).substr(0, 33), "kestl: clean 7 empty directories\n");

  const RunResult dry = home.kestl({"clean", "--quiet", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out, "");
}

TEST(Clean, ColoursItsLabelsWhereStylingIsOn) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::string reset = "\x1b[0m";
  // The cases run in order on one sandbox: the dry run leaves common/.empty, the real run removes
  // it, and the third run finds nothing.
  const Case cases[] = {
      {{"clean", "--dry-run"},
       "  \x1b[36mWould remove:" + reset + " common/.empty\n\n\x1b[36mWould clean:" + reset +
           " 1 empty directories would be removed\n"},
      {{"clean"},
       "  \x1b[32mRemoved:" + reset + " common/.empty\n\n\x1b[32m\x1b[1mCleaned:" + reset + reset +
           " 1 empty directories removed\n"},
      {{"clean"}, "\x1b[2mNothing to clean." + reset + "\n"},
  };
  Sandbox home;
  ASSERT_EQ(home.kestl({"init"}).status, 0);
  home.mkdir(home.repo() / "common/.empty");
  // Forces styling even though the output is captured, not a terminal.
  home.set_env("CLICOLOR_FORCE", "1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const RunResult r = home.kestl(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(Clean, PassesOverDirectoriesItCannotRemove) {
  if (::geteuid() == 0) {
    // Root can remove entries from a directory without write permission, so the unremovable case
    // cannot be built.
    GTEST_SKIP() << "root removes directories from read-only parents";
  }
  Sandbox home;
  ASSERT_EQ(home.kestl({"init"}).status, 0);
  home.mkdir(home.repo() / "common/locked/empty");
  home.mkdir(home.repo() / "common/free");
  // Without owner write on locked, its entry empty cannot be removed, and locked itself stays
  // non-empty.
  stdfs::permissions(home.repo() / "common/locked", stdfs::perms::owner_write,
                     stdfs::perm_options::remove);
  const RunResult r = home.kestl({"clean"});
  // Write permission is restored before the assertions, so a failing ASSERT cannot leave a
  // directory that the sandbox cannot delete.
  stdfs::permissions(home.repo() / "common/locked", stdfs::perms::owner_write,
                     stdfs::perm_options::add);
  ASSERT_EQ(r.status, 0) << r.err;
  // Only common/free is reported, and the status is still 0, so the failed removal is passed over
  // silently.
  EXPECT_EQ(r.out,
            "  Removed: common/free\n"
            "\n"
            "Cleaned: 1 empty directories removed\n");
  EXPECT_TRUE(home.exists(home.repo() / "common/locked/empty"));
}

}  // namespace
}  // namespace kestl::test
