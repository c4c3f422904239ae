/*
 * Tests the three batch executors against a sandboxed HOME and repository. Each test builds a
 * LinkedHome, runs restore, unlink or delete over some of its files, and checks the counts, the
 * row labels (joined to their targets), any printed table and the tree left on disk. Tests that
 * compare printed text fix LC_ALL and NO_COLOR, and the expected strings carry the ⚠ and ℹ symbols
 * but no colour codes. A dry run must leave the snapshot from tree_of unchanged.
 */
#include "link/executor.hpp"

#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/captured_fd.hpp"
#include "support/repository.hpp"
#include "support/sandbox.hpp"
#include "support/scoped_env.hpp"

namespace kestl::link {
namespace {

namespace stdfs = std::filesystem;
using test::CapturedFd;
using test::Sandbox;
using test::ScopedEnv;
using test::tree_of;

// A HOME with a repository of three shared files, each linked.
struct LinkedHome {
  Sandbox box;
  // Declared after box, so the sandbox is built first and its paths exist when the repository is
  // made from them.
  repo::Repo repo{{}, box.repo(), box.home()};
  std::vector<repo::ManagedFile> files;

  // Each source holds its own rel as text, so a restored HOME file can later be recognised by its
  // content.
  LinkedHome() {
    for (const char* rel : {".bashrc", ".config/nvim/init.vim", ".config/nvim/lua/plugins.lua"}) {
      const stdfs::path source = box.repo() / "common" / rel;
      box.write(source, rel);
      box.symlink(rel, source);
      files.push_back({"common", rel, source});
    }
  }
};

// Rebuilds each row as it would read, label then target: a purge row for .gone gives "⚠ Delete
// (purge) .gone".
std::vector<std::string> labels_of(const ExecutionResult& result) {
  std::vector<std::string> labels;
  for (const std::string& target : result.rows.targets) {
    labels.push_back(result.rows.label + " " + target);
  }
  return labels;
}

TEST(LinkExecutors, DryRunsPlanEveryFileAndChangeNothing) {
  ScopedEnv locale("LC_ALL", "C.UTF-8");
  ScopedEnv no_color("NO_COLOR", "");
  LinkedHome home;
  // A regular file beside plugins.lua's link, so the tree the dry runs must keep holds more than
  // links.
  home.box.write(".config/nvim/lua/plugins.lua.bak", "keeps the directory");
  // The dry runs do not look: a missing source and a regular file are planned as well.
  home.files.push_back({"common", ".gone", home.box.repo() / "common/.gone"});
  // Snapshot of the whole sandbox, compared at the end after all three dry runs.
  const std::set<std::string> before = tree_of(home.box.root());

  const Result<ExecutionResult> restore = run_restore(home.repo, home.files, true);
  ASSERT_TRUE(restore) << restore.error().message();
  // Three linked files plus .gone make 4, with nothing skipped even though .gone has no source.
  EXPECT_EQ(restore->count, 4u);
  EXPECT_EQ(restore->skipped, 0u);
  EXPECT_EQ(labels_of(*restore).front(), "Would restore .bashrc");

  const Result<ExecutionResult> purge = run_delete(home.repo, home.files, true, true);
  ASSERT_TRUE(purge) << purge.error().message();
  EXPECT_EQ(purge->count, 4u);
  // .gone was appended last, so it is the last row.
  EXPECT_EQ(labels_of(*purge).back(), "\u26A0 Delete (purge) .gone");

  // Only unlink prints its own table and summary, so its stdout is captured; restore and delete
  // hand back their rows.
  CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::file);
  const Result<std::size_t> unlinked = run_unlink(home.box.home(), home.files, true, false);
  const std::string printed = out.finish();
  ASSERT_TRUE(unlinked) << unlinked.error().message();
  EXPECT_EQ(*unlinked, 4u);
  // The spaces are the table's column padding after the action label.
  EXPECT_NE(printed.find("Would unlink   .gone"), std::string::npos) << printed;
  EXPECT_NE(printed.find("\u2139 [dry-run] 4 files unlinked\n"), std::string::npos) << printed;

  EXPECT_EQ(tree_of(home.box.root()), before);
}

TEST(LinkExecutors, UnlinkRemovesAnyLinkAndSkipsOtherPaths) {
  ScopedEnv locale("LC_ALL", "C.UTF-8");
  ScopedEnv no_color("NO_COLOR", "");
  struct Case {
    bool quiet;
    std::string out;
  };
  const Case cases[] = {
      {false,
       "\u26A0 .profile is not a symlink\n"
       "\n"
       "ACTION       TARGET       \n"
       "\u26A0 Unlinked   .bashrc      \n"
       "\u26A0 Unlinked   .config/nvim/init.vim\n"
       "\n"
       "\u2139 2 files unlinked\n"},
      {true, "\n"},
  };
  // The same setup runs twice: loud prints the warning, the two rows and the summary; quiet leaves
  // only a blank line.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quiet ? "quiet" : "loud");
    LinkedHome home;
    // Only the first two files, so plugins.lua's link stays in HOME.
    std::vector<repo::ManagedFile> files = {home.files[0], home.files[1]};
    // A link pointing outside the repository goes as well; a regular file stays.
    std::error_code ec;
    stdfs::remove(home.box.path(".bashrc"), ec);
    // .bashrc now points outside the repository and is still expected to be unlinked.
    home.box.symlink(".bashrc", "/etc/hosts");
    home.box.write(".profile", "mine");
    files.push_back({"common", ".profile", home.box.repo() / "common/.profile"});
    // Nothing is at HOME for .missing, so it is skipped without a warning.
    files.push_back({"common", ".missing", home.box.repo() / "common/.missing"});

    CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::file);
    const Result<std::size_t> unlinked = run_unlink(home.box.home(), files, false, c.quiet);
    EXPECT_EQ(out.finish(), c.out);
    ASSERT_TRUE(unlinked) << unlinked.error().message();
    // 2 is .bashrc and init.vim; .profile and .missing are both passed over.
    EXPECT_EQ(*unlinked, 2u);
    EXPECT_FALSE(home.box.exists(".bashrc"));
    EXPECT_EQ(home.box.read(".profile"), "mine");
    // The emptied .config/nvim stays: plugins.lua's link is still in .config/nvim/lua.
    EXPECT_TRUE(home.box.is_symlink(".config/nvim/lua/plugins.lua"));
    EXPECT_FALSE(home.box.exists(".config/nvim/init.vim"));
    // Unlinking touches only HOME: the source stays in the repository.
    EXPECT_TRUE(home.box.exists(home.box.repo() / "common/.bashrc"));
  }
}

// Unlinking both nvim files empties .config/nvim/lua, then .config/nvim, then .config, so the
// whole chain goes.
TEST(LinkExecutors, UnlinkPrunesTheHomeDirectoriesItEmptied) {
  ScopedEnv locale("LC_ALL", "C.UTF-8");
  ScopedEnv no_color("NO_COLOR", "");
  LinkedHome home;
  CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::file);
  const Result<std::size_t> unlinked =
      run_unlink(home.box.home(), {home.files[1], home.files[2]}, false, true);
  out.finish();
  ASSERT_TRUE(unlinked) << unlinked.error().message();
  EXPECT_FALSE(home.box.exists(".config"));
  EXPECT_TRUE(home.box.is_symlink(".bashrc"));
}

TEST(LinkExecutors, RestoreMovesSourcesHomeSkipsMissingOnesAndPrunesTheRepository) {
  LinkedHome home;
  // .gone sits second, so its skip falls between two restored files.
  home.files.insert(home.files.begin() + 1, {"common", ".gone", home.box.repo() / "common/.gone"});
  const Result<ExecutionResult> restored = run_restore(home.repo, home.files, false);
  ASSERT_TRUE(restored) << restored.error().message();
  // 3 restored and 1 skipped; the skipped file gets no row.
  EXPECT_EQ(restored->count, 3u);
  EXPECT_EQ(restored->skipped, 1u);
  EXPECT_EQ(labels_of(*restored),
            (std::vector<std::string>{"Restored .bashrc", "Restored .config/nvim/init.vim",
                                      "Restored .config/nvim/lua/plugins.lua"}));
  EXPECT_EQ(home.box.read(".config/nvim/lua/plugins.lua"), ".config/nvim/lua/plugins.lua");
  EXPECT_FALSE(home.box.is_symlink(".bashrc"));
  // common/ emptied as well; the repository root stays.
  EXPECT_EQ(tree_of(home.box.repo()), std::set<std::string>{});
}

TEST(LinkExecutors, RestoreStopsAtTheFirstFailureKeepingWhatIsDone) {
  LinkedHome home;
  std::error_code ec;
  stdfs::remove(home.box.path(".config/nvim/init.vim"), ec);
  // A regular file replaces init.vim's link, so restoring the second file fails.
  home.box.write(".config/nvim/init.vim", "edited in HOME");
  const Result<ExecutionResult> restored = run_restore(home.repo, home.files, false);
  ASSERT_FALSE(restored);
  // .bashrc came first and stays restored after the failure.
  EXPECT_EQ(home.box.read(".bashrc"), ".bashrc");
  EXPECT_FALSE(home.box.is_symlink(".bashrc"));
  EXPECT_EQ(home.box.read(".config/nvim/init.vim"), "edited in HOME");
  EXPECT_TRUE(home.box.exists(home.box.repo() / "common/.config/nvim/init.vim"));
  // plugins.lua comes after the failure and is never reached.
  EXPECT_TRUE(home.box.is_symlink(".config/nvim/lua/plugins.lua"));
}

TEST(LinkExecutors, DeletePurgesSourcesAndLinksAndPrunesTheRepository) {
  ScopedEnv locale("LC_ALL", "C.UTF-8");
  ScopedEnv no_color("NO_COLOR", "");
  LinkedHome home;
  const Result<ExecutionResult> deleted =
      run_delete(home.repo, {home.files[1], home.files[2]}, false, true);
  ASSERT_TRUE(deleted) << deleted.error().message();
  EXPECT_EQ(deleted->count, 2u);
  EXPECT_EQ(labels_of(*deleted),
            (std::vector<std::string>{"\u26A0 Delete (purge) .config/nvim/init.vim",
                                      "\u26A0 Delete (purge) .config/nvim/lua/plugins.lua"}));
  EXPECT_FALSE(home.box.exists(".config/nvim/init.vim"));
  // Only .bashrc's source remains; the emptied nvim directories under common/ are pruned.
  EXPECT_EQ(tree_of(home.box.repo()), (std::set<std::string>{"common", "common/.bashrc"}));
  EXPECT_TRUE(home.box.is_symlink(".bashrc"));
}

}  // namespace
}  // namespace kestl::link
