/*
 * Checks that planned actions carried out through make_file_system and execute_plan change HOME
 * and the repository as expected, and that a dry run changes nothing yet reports the same counts
 * and row targets as the real run. LinkedHome builds each sandbox, run plans and executes the way
 * the commands do, and labels_of rebuilds the printed rows for comparison. Most tests build a
 * fresh LinkedHome, so no state is shared between them. The last test drives the dry-run file
 * system directly, to check the repository view it keeps after moves, copies and erases.
 */
#include "link/execute.hpp"

#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/captured_fd.hpp"
#include "support/mount.hpp"
#include "support/repository.hpp"
#include "support/sandbox.hpp"
#include "support/scoped_env.hpp"

namespace kestl::link {
namespace {

namespace stdfs = std::filesystem;
using test::CapturedFd;
using test::Sandbox;
using test::ScopedEnv;
using test::ScopedMount;
using test::tree_of;

// A HOME with a repository of three shared files, each linked.
struct LinkedHome {
  Sandbox box;
  repo::Repo repo{{}, box.repo(), box.home()};
  std::vector<repo::ManagedFile> files;

  // Each source's content is its own rel, and files keeps this order: files[0] is .bashrc,
  // files[1] is init.vim and files[2] is plugins.lua. Later tests index into files and read
  // contents on that basis.
  LinkedHome() {
    for (const char* rel : {".bashrc", ".config/nvim/init.vim", ".config/nvim/lua/plugins.lua"}) {
      const stdfs::path source = box.repo() / "common" / rel;
      box.write(source, rel);
      box.symlink(rel, source);
      files.push_back({"common", rel, source});
    }
  }
};

// Plans with `plan` and carries the plan out, for real or as a dry run, as the commands do.
template <class PlanFn>
Result<ExecutionResult> run(const repo::Repo& repo, bool dry_run, PlanFn plan) {
  // A plan error returns through KESTL_TRY_ASSIGN before execute_plan runs, so a refused plan
  // changes nothing in either mode.
  const std::unique_ptr<FileSystem> files = make_file_system(dry_run);
  KESTL_TRY_ASSIGN(Plan planned, plan());
  return execute_plan(std::move(planned), *files, repo, "Working", false);
}

// Each row is the label and the target joined by one space, so "Would restore" and ".bashrc" give
// "Would restore .bashrc".
std::vector<std::string> labels_of(const ExecutionResult& result) {
  std::vector<std::string> labels;
  for (const std::string& target : result.rows.targets) {
    labels.push_back(result.rows.label + " " + target);
  }
  return labels;
}

TEST(LinkExecutors, DryRunsChangeNothingAndPlanWhatTheRealRunDoes) {
  // The expected labels, such as the warning sign before "Delete (purge)", are compared as exact
  // text, so the locale and colour settings are pinned.
  ScopedEnv locale("LC_ALL", "C.UTF-8");
  ScopedEnv no_color("NO_COLOR", "");
  struct Case {
    const char* name;
    std::function<Result<Plan>(const LinkedHome&)> plan;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {"restore",
       [](const LinkedHome& h) { return plan_restore(h.box.home(), h.files); },
       {"Would restore .bashrc", "Would restore .config/nvim/lua/plugins.lua"}},
      {"purge",
       [](const LinkedHome& h) -> Result<Plan> { return plan_delete(h.box.home(), h.files, true); },
       {"\u26A0 Delete (purge) .bashrc", "\u26A0 Delete (purge) .config/nvim/lua/plugins.lua"}},
      {"unlink",
       [](const LinkedHome& h) -> Result<Plan> { return plan_unlink(h.box.home(), h.files); },
       {"Would unlink .bashrc", "Would unlink .config/nvim/init.vim"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two homes built alike let the dry run and the real run start from the same state without
    // touching each other.
    LinkedHome dry;
    LinkedHome real;
    for (LinkedHome* home : {&dry, &real}) {
      // A file whose source is gone and one whose link is gone: both runs pass over the first.
      std::error_code ec;
      stdfs::remove(home->box.repo() / "common/.config/nvim/init.vim", ec);
      stdfs::remove(home->box.path(".config/nvim/lua/plugins.lua"), ec);
      // The extra file keeps .config/nvim/lua from being empty once the plugins.lua link is
      // removed.
      home->box.write(".config/nvim/lua/plugins.lua.bak", "keeps the directory");
    }
    const std::set<std::string> before = tree_of(dry.box.root());

    // Progress and warnings from both runs go to a captured file rather than the test's output;
    // their text is not checked here.
    CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::file);
    const Result<ExecutionResult> planned = run(dry.repo, true, [&] { return c.plan(dry); });
    const Result<ExecutionResult> done = run(real.repo, false, [&] { return c.plan(real); });
    out.finish();
    ASSERT_TRUE(planned) << planned.error().message();
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(tree_of(dry.box.root()), before);
    EXPECT_NE(tree_of(real.box.root()), before);
    EXPECT_EQ(planned->count, done->count);
    EXPECT_EQ(planned->skipped, done->skipped);
    // Only the dry run's labels are compared, because its tense differs from the real run's; the
    // targets must still match row for row.
    EXPECT_EQ(labels_of(*planned), c.labels);
    EXPECT_EQ(planned->rows.targets, done->rows.targets);
  }
}

TEST(LinkExecutors, UnlinkRemovesAnyLinkAndSkipsOtherPaths) {
  ScopedEnv locale("LC_ALL", "C.UTF-8");
  ScopedEnv no_color("NO_COLOR", "");
  struct Case {
    bool quiet;
    std::string out;
  };
  const Case cases[] = {
      {false, "\u26A0 .profile is not a symlink\n"},
      {true, ""},
  };
  for (const auto& c : cases) {
    // Quiet mode must drop the ".profile is not a symlink" warning but still skip that file.
    SCOPED_TRACE(c.quiet ? "quiet" : "loud");
    LinkedHome home;
    std::vector<repo::ManagedFile> files = {home.files[0], home.files[1]};
    // A link pointing outside the repository goes as well; a regular file stays.
    std::error_code ec;
    stdfs::remove(home.box.path(".bashrc"), ec);
    // .bashrc now links outside the repository, yet unlink still removes it because only its being
    // a symlink counts.
    home.box.symlink(".bashrc", "/etc/hosts");
    home.box.write(".profile", "mine");
    files.push_back({"common", ".profile", home.box.repo() / "common/.profile"});
    // .missing has nothing in HOME, so it is skipped without a warning; with .profile this makes
    // the two skips.
    files.push_back({"common", ".missing", home.box.repo() / "common/.missing"});

    const std::unique_ptr<FileSystem> real = make_file_system(false);
    CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::file);
    const Result<ExecutionResult> unlinked = execute_plan(
        plan_unlink(home.box.home(), files).value(), *real, home.repo, "Unlinking", c.quiet);
    // The captured output must equal the case's text exactly, so the warning is the only thing
    // printed to stdout, and nothing is printed when quiet.
    EXPECT_EQ(out.finish(), c.out);
    ASSERT_TRUE(unlinked) << unlinked.error().message();
    EXPECT_EQ(labels_of(*unlinked),
              (std::vector<std::string>{"Unlinked .bashrc", "Unlinked .config/nvim/init.vim"}));
    EXPECT_EQ(unlinked->skipped, 2u);
    EXPECT_FALSE(home.box.exists(".bashrc"));
    EXPECT_EQ(home.box.read(".profile"), "mine");
    // The emptied .config/nvim stays: plugins.lua's link is still in .config/nvim/lua.
    EXPECT_TRUE(home.box.is_symlink(".config/nvim/lua/plugins.lua"));
    EXPECT_FALSE(home.box.exists(".config/nvim/init.vim"));
    EXPECT_TRUE(home.box.exists(home.box.repo() / "common/.bashrc"));
  }
}

TEST(LinkExecutors, UnlinkPrunesTheHomeDirectoriesItEmptied) {
  LinkedHome home;
  const Result<ExecutionResult> unlinked = run(home.repo, false, [&]() -> Result<Plan> {
    // Removing both links under .config leaves lua, nvim and .config empty in turn, and pruning
    // removes each of them bottom up; the .bashrc link shows HOME itself is untouched.
    return plan_unlink(home.box.home(), {home.files[1], home.files[2]});
  });
  ASSERT_TRUE(unlinked) << unlinked.error().message();
  EXPECT_FALSE(home.box.exists(".config"));
  EXPECT_TRUE(home.box.is_symlink(".bashrc"));
}

TEST(LinkExecutors, RestoreMovesSourcesHomeSkipsMissingOnesAndPrunesTheRepository) {
  LinkedHome home;
  // .gone is inserted at index 1 and its source is never written, so restore skips it: four files
  // give three restored and one skipped.
  home.files.insert(home.files.begin() + 1, {"common", ".gone", home.box.repo() / "common/.gone"});
  const Result<ExecutionResult> restored =
      run(home.repo, false, [&] { return plan_restore(home.box.home(), home.files); });
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_EQ(restored->count, 3u);
  EXPECT_EQ(restored->skipped, 1u);
  EXPECT_EQ(labels_of(*restored),
            (std::vector<std::string>{"Restored .bashrc", "Restored .config/nvim/init.vim",
                                      "Restored .config/nvim/lua/plugins.lua"}));
  // The restored file holds the content LinkedHome gave its source, which is its rel.
  EXPECT_EQ(home.box.read(".config/nvim/lua/plugins.lua"), ".config/nvim/lua/plugins.lua");
  EXPECT_FALSE(home.box.is_symlink(".bashrc"));
  // common/ emptied as well; the repository root stays.
  EXPECT_EQ(tree_of(home.box.repo()), std::set<std::string>{});
}

TEST(LinkExecutors, RestoreRefusesBeforeAnythingChangesWhenHomeHoldsAFile) {
  LinkedHome home;
  std::error_code ec;
  stdfs::remove(home.box.path(".config/nvim/init.vim"), ec);
  // init.vim's link is replaced by a regular file, so planning fails with the message below before
  // any step runs.
  home.box.write(".config/nvim/init.vim", "edited in HOME");
  const std::set<std::string> before = tree_of(home.box.root());
  // The dry run goes first and the real run second on the same home, so the tree check also shows
  // that the dry run left nothing behind for the real run to meet.
  for (const bool dry_run : {true, false}) {
    const Result<ExecutionResult> restored =
        run(home.repo, dry_run, [&] { return plan_restore(home.box.home(), home.files); });
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error().message(),
              "Cannot restore .config/nvim/init.vim: something that is not a symlink is in its "
              "place in HOME");
    EXPECT_EQ(tree_of(home.box.root()), before);
    EXPECT_EQ(home.box.read(".config/nvim/init.vim"), "edited in HOME");
  }
}

TEST(LinkExecutors, DeletePurgesSourcesAndLinksAndPrunesTheRepository) {
  ScopedEnv locale("LC_ALL", "C.UTF-8");
  ScopedEnv no_color("NO_COLOR", "");
  LinkedHome home;
  const Result<ExecutionResult> deleted = run(home.repo, false, [&]() -> Result<Plan> {
    return plan_delete(home.box.home(), {home.files[1], home.files[2]}, true);
  });
  ASSERT_TRUE(deleted) << deleted.error().message();
  EXPECT_EQ(deleted->count, 2u);
  EXPECT_EQ(labels_of(*deleted),
            (std::vector<std::string>{"\u26A0 Delete (purge) .config/nvim/init.vim",
                                      "\u26A0 Delete (purge) .config/nvim/lua/plugins.lua"}));
  EXPECT_FALSE(home.box.exists(".config/nvim/init.vim"));
  // common stays because .bashrc's source is still in it; only the emptied nvim directories are
  // pruned.
  EXPECT_EQ(tree_of(home.box.repo()), (std::set<std::string>{"common", "common/.bashrc"}));
  EXPECT_TRUE(home.box.is_symlink(".bashrc"));
}

TEST(LinkExecutors, RestoreAcrossFileSystemsLeavesTheFileInHome) {
  LinkedHome home;
  // A tmpfs mounted at HOME's mnt puts the HOME path on another file system than the repository,
  // so the move must copy rather than rename; the test is skipped when mounting is not allowed.
  ScopedMount home_dir(home.box.path("mnt"));
  if (!home_dir.tmpfs("size=4m")) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << home_dir.error();
  }
  const stdfs::path source = home.box.repo() / "common/mnt/.app/conf";
  home.box.write(source, "stored");
  home.box.symlink("mnt/.app/conf", source);
  // With removes_link set, restore removes the HOME link first and then moves the source into its
  // place.
  const Result<void> restored = execute(Action{.kind = ActionKind::restore,
                                               .rel = "mnt/.app/conf",
                                               .source = source.native(),
                                               .removes_link = true},
                                        *make_file_system(false), home.repo);
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_FALSE(home.box.is_symlink("mnt/.app/conf"));
  EXPECT_EQ(home.box.read("mnt/.app/conf"), "stored");
  EXPECT_FALSE(home.box.exists(source));
}

TEST(LinkExecutors, DeleteToTheTrashKeepsTheSourceThere) {
  LinkedHome home;
  ScopedEnv data_home("XDG_DATA_HOME", (home.box.root() / "data").string());
  // XDG_DATA_HOME and HOME point into the sandbox, so the test expects the trashed source under
  // data/Trash/files.
  ScopedEnv user_home("HOME", home.box.home().string());
  const Result<ExecutionResult> deleted = run(home.repo, false, [&]() -> Result<Plan> {
    return plan_delete(home.box.home(), {home.files[0]}, false);
  });
  ASSERT_TRUE(deleted) << deleted.error().message();
  EXPECT_FALSE(home.box.exists(".bashrc"));
  EXPECT_FALSE(home.box.exists(home.files[0].source));
  EXPECT_TRUE(tree_of(home.box.root() / "data").contains("Trash/files/.bashrc"));
}

// What a dry run moves and copies, it shows as the repository it would leave: the relink that
// follows reads it so. Nothing it accepted may be replaced later in the same run.
TEST(LinkExecutors, ADryRunKnowsTheRepositoryItWouldLeave) {
  LinkedHome home;
  const stdfs::path root = home.box.repo();
  const std::unique_ptr<FileSystem> real = make_file_system(false);
  // The real file system reports no planned view, because the disk already shows its changes.
  EXPECT_FALSE(real->planned(root));

  const std::unique_ptr<FileSystem> dry = make_file_system(true);
  // The move adds common/.bashrc to the removed set and profiles/work/.bashrc to the placed set.
  ASSERT_TRUE(dry->move(root / "common/.bashrc", root / "profiles/work/.bashrc"));
  ASSERT_TRUE(dry->copy(root / "common/.config/nvim/init.vim", root / "profiles/work/.vimrc"));
  // Taken by this run, or freed by it.
  EXPECT_FALSE(dry->copy(root / "common/.config/nvim/init.vim", root / "profiles/work/.vimrc"));
  // This copy succeeds: common/.bashrc is still on disk, but the earlier move removed it in this
  // run, so it counts as free.
  EXPECT_TRUE(dry->copy(root / "profiles/work/.vimrc", root / "common/.bashrc"));
  ASSERT_TRUE(dry->erase(root / "profiles/work/.vimrc"));

  // Placed now holds common/.bashrc and work/.bashrc, and removed holds only .vimrc, whose erase
  // undid its copy. Both added entries have the rel .bashrc, so the stable sort keeps the set's
  // path order and common comes first.
  const std::optional<repo::PlannedFiles> planned = dry->planned(root);
  ASSERT_TRUE(planned);
  const std::vector<repo::ManagedFile> added = {
      {"common", ".bashrc", (root / "common/.bashrc").native()},
      {"work", ".bashrc", (root / "profiles/work/.bashrc").native()},
  };
  EXPECT_EQ(planned->added, added);
  EXPECT_EQ(planned->removed, (std::set<std::string>{(root / "profiles/work/.vimrc").native()}));
  // All of the above was only recorded: profiles/work was never created and common/.bashrc is
  // still on disk.
  EXPECT_FALSE(stdfs::exists(root / "profiles/work"));
  EXPECT_TRUE(stdfs::exists(root / "common/.bashrc"));
}

}  // namespace
}  // namespace kestl::link
