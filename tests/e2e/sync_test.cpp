/*
 * End-to-end checks of the sync command between two sandboxed machines that share a bare git
 * remote. The Sync fixture gives a_ a managed .bashrc pushed to remote_, then clones that as b_'s
 * repository and applies it, so both start in step. push_from stands in for changes synced from
 * the other machine. Tests check the exact git steps, the commit and push reports, and that a dry
 * run leaves HEAD and HOME alone. They also cover how merges and conflicts end, where the sync
 * target comes from, and when sync refuses. SyncStory replays the whole flow, from init through
 * import to a conflict.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/gpg.hpp"
#include "support/repository.hpp"
#include "support/sandbox.hpp"

// Two machines, each a throwaway HOME with its own configuration and git identity, and a bare
// repository on the local disk as their remote.
namespace kestl::test {
namespace {

namespace stdfs = std::filesystem;

class Sync : public ::testing::Test {
 protected:
  // Order matters: the bare remote must exist before a_ adds it as origin. The -u push sets the
  // upstream that sync reads, and b_ can clone only after that push.
  Sync() {
    remote_ = a_.root() / "remote.git";
    EXPECT_EQ(a_.run({"git", "init", "-q", "--bare", remote_.string()}).status, 0);
    manage(a_, {"common/.bashrc"});
    EXPECT_EQ(repo_git(a_, {"remote", "add", "origin", remote_.string()}).status, 0);
    EXPECT_EQ(repo_git(a_, {"push", "-q", "-u", "origin", "main"}).status, 0);
    EXPECT_EQ(b_.run({"git", "clone", "-q", remote_.string(), b_.repo().string()}).status, 0);
    // apply on b_ links the cloned files into b_'s HOME.
    EXPECT_EQ(b_.kestl({"apply"}).status, 0);
  }

  // On machine `m`: a new stored file committed and pushed, as if synced from there.
  void push_from(Sandbox& m, const std::string& rel, const std::string& content) {
    // Writes into the repository and commits and pushes with git directly, without kestl, so the
    // other machine just sees ordinary remote commits.
    m.write(m.repo() / rel, content);
    EXPECT_EQ(repo_git(m, {"add", "-A"}).status, 0);
    EXPECT_EQ(repo_git(m, {"commit", "-q", "-m", "change " + rel}).status, 0);
    EXPECT_EQ(repo_git(m, {"push", "-q"}).status, 0);
  }

  Sandbox a_;
  Sandbox b_;
  stdfs::path remote_;
};

TEST_F(Sync, UpToDateSaysSoCommitsNothingAndRunsOnlyTheListedGitSteps) {
  // Commit subjects are recorded to prove sync adds no commit.
  const std::string before = commit_subjects(a_);
  const stdfs::path log = log_git_runs(a_);
  const RunResult r = a_.kestl({"sync"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\u2714 Already up to date\n");
  // The add step keeps .kestl-write-* and .kestl-move-* leftovers out of staging. The cached diff
  // is empty, so no commit step follows, and both rev-list counts come out at zero.
  EXPECT_EQ(a_.read(log),
            "rev-parse --abbrev-ref HEAD\n"
            "add -A -- :/ :(top,exclude,glob)**/.kestl-write-* :(top,exclude,glob)**/.kestl-move-* "
            ":(top,exclude,glob)**/.kestl-move-*/**\n"
            "diff --cached --quiet --exit-code\n"
            "rev-parse --abbrev-ref --symbolic-full-name @{u}\n"
            "fetch origin\n"
            "rev-list --count HEAD..origin/main\n"
            "rev-list --count origin/main..HEAD\n");
  EXPECT_EQ(commit_subjects(a_), before);
}

TEST_F(Sync, LocalChangesAreCommittedThenPushedWithAChangedSecretEncryptedFirst) {
  // GpgHome gives a_ the key setup that secret add and decrypt use.
  GpgHome gpg(a_);
  a_.write(".netrc", "token\n");
  a_.write(".gone", "listed, then removed\n");
  ASSERT_EQ(a_.kestl({"secret", "add", ".netrc"}).status, 0);
  ASSERT_EQ(a_.kestl({"secret", "add", ".gone"}).status, 0);
  // .gone disappears from HOME after being listed, so the bundle must keep its earlier content.
  stdfs::remove(a_.path(".gone"));
  a_.write(".netrc", "token v2\n");
  a_.write(a_.repo() / "common/.bashrc", "changed\n");

  const stdfs::path log = log_git_runs(a_);
  RunResult r = a_.kestl({"sync", "--force"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "\u2714 Committed local changes before sync\n"
            "\u2714 Pushed 4 commits to remote\n");
  // --force makes the push use --force-with-lease, as the logged git step shows.
  EXPECT_NE(a_.read(log).find("\npush origin main:main --force-with-lease\n"), std::string::npos)
      << a_.read(log);
  const RunResult remote_log =
      a_.run({"git", "--git-dir=" + remote_.string(), "log", "--format=%s"});
  // git log lists newest first; these are the two newest subjects on the remote.
  EXPECT_TRUE(remote_log.out.starts_with(
      "kestl: secret: re-encrypt before sync\nkestl: sync local changes\n"))
      << remote_log.out;

  // The file missing here kept its content in the bundle, next to the new token.
  r = a_.kestl({"secret", "decrypt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(a_.read(".gone"), "listed, then removed\n");
  EXPECT_EQ(a_.read(".netrc"), "token v2\n");
}

TEST_F(Sync, WithoutAutoCommitLocalChangesAreNeitherCommittedNorMentioned) {
  // With auto_commit off, the changed .bashrc stays uncommitted, and both the dry and the real
  // sync report up to date.
  a_.write(a_.config_path(), "[git]\nauto_commit = false\n");
  a_.write(a_.repo() / "common/.bashrc", "changed\n");
  const std::string before = commit_subjects(a_);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"sync", "--dry-run"}, {"sync"}}) {
    const RunResult r = a_.kestl(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\u2714 Already up to date\n");
  }
  EXPECT_EQ(commit_subjects(a_), before);
}

TEST_F(Sync, BehindFastForwardsAndLinksWhatCameAfterADryRunThatChangesNothing) {
  push_from(b_, "common/.vimrc", "set number\n");
  // HEAD is recorded to show that the dry run does not move it.
  const std::string head = repo_git(a_, {"rev-parse", "HEAD"}).out;

  RunResult r = a_.kestl({"sync", "--dry-run"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\u2139 Would pull 1 commit from origin/main\n");
  EXPECT_EQ(repo_git(a_, {"rev-parse", "HEAD"}).out, head);
  EXPECT_FALSE(a_.exists(".vimrc"));

  r = a_.kestl({"sync"});
  ASSERT_EQ(r.status, 0) << r.err;
  // apply's own report, then sync's.
  EXPECT_EQ(r.out,
            "\nACTION      TARGET      \n\u2714 Created   .vimrc      \n\n"
            "\u2139 1 link created, 0 updated, 0 removed\n"
            "\u2714 Pulled 1 commit from remote\n");
  // The new file reaches a_'s HOME as a link into the repository.
  EXPECT_EQ(a_.read(".vimrc"), "set number\n");
  EXPECT_TRUE(a_.is_symlink(".vimrc"));
  // On an up-to-date repository, --quiet prints nothing.
  EXPECT_EQ(a_.kestl({"sync", "--quiet"}).out, "");
}

TEST_F(Sync, DivergedMergesLinksAndPushesTheMerge) {
  push_from(b_, "common/.vimrc", "from b\n");
  a_.write(a_.repo() / "common/.zshrc", "from a\n");
  ASSERT_EQ(repo_git(a_, {"add", "-A"}).status, 0);
  ASSERT_EQ(repo_git(a_, {"commit", "-q", "-m", "a's change"}).status, 0);

  // The dry run names the pull, the merge with a_'s one local commit, and the conflict check it
  // would make.
  RunResult r = a_.kestl({"sync", "--dry-run"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "\u2139 Would pull 1 commit from origin/main\n"
            "\u2139 Would merge local changes with 1 local commit\n"
            "\u2139 Would inspect conflicts in ~/.dotfiles before pushing\n");

  r = a_.kestl({"sync"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Two links are created: .vimrc from b_, and .zshrc, which a_ committed with git alone and had
  // not linked. Two commits are pushed: a_'s own and the merge.
  EXPECT_EQ(
      r.out,
      "\nACTION      TARGET      \n\u2714 Created   .vimrc      \n\u2714 Created   .zshrc      \n\n"
      "\u2139 2 links created, 0 updated, 0 removed\n"
      "\u2714 Pulled 1 commit from remote\n\u2714 Pushed 2 commits to remote\n");
  EXPECT_EQ(last_subject(a_), "Merge origin/main into main\n");
  EXPECT_EQ(a_.read(".vimrc"), "from b\n");
  // b_ receives a_'s file through its own sync.
  ASSERT_EQ(b_.kestl({"sync"}).status, 0);
  EXPECT_EQ(b_.read(".zshrc"), "from a\n");
}

TEST_F(Sync, AConflictIsReportedAndTheMergeLeftNothingInProgress) {
  push_from(b_, "common/.bashrc", "b's bashrc\n");
  a_.write(a_.repo() / "common/.bashrc", "a's bashrc\n");
  ASSERT_EQ(repo_git(a_, {"commit", "-q", "-am", "a's bashrc"}).status, 0);
  const std::string head = repo_git(a_, {"rev-parse", "HEAD"}).out;

  const RunResult r = a_.kestl({"sync", "--quiet"});
  EXPECT_EQ(r.status, 1);
  // The conflicting path goes to standard output and the failure lines to standard error.
  EXPECT_EQ(r.out,
            "common/.bashrc\n\n"
            "\u2139 Resolve conflicts manually in ~/.dotfiles, then run kestl sync again.\n");
  EXPECT_EQ(r.err,
            "\u2716 Sync failed - conflicting files:\nError: Sync failed due to merge conflicts\n");
  // No MERGE_HEAD, a clean worktree and an unchanged HEAD show the merge was undone, and a_'s HOME
  // still sees its own text.
  EXPECT_FALSE(a_.exists(a_.repo() / ".git/MERGE_HEAD"));
  EXPECT_EQ(repo_git(a_, {"status", "--porcelain"}).out, "");
  EXPECT_EQ(repo_git(a_, {"rev-parse", "HEAD"}).out, head);
  EXPECT_EQ(a_.read(".bashrc"), "a's bashrc\n");
}

TEST_F(Sync, TheSyncTargetComesFromTrackingThenSettingsThenBranchConfiguration) {
  // With neither upstream tracking nor [git] settings, sync has no target.
  ASSERT_EQ(repo_git(a_, {"branch", "--unset-upstream"}).status, 0);
  RunResult r = a_.kestl({"sync"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Error: No git sync remote configured.\n\nConfigure one in config.toml:\n  [git]\n"
            "  sync_remote = \"origin\"\n  sync_branch = \"main\"\n\nOr run:\n"
            "  cd $(kestl repo)\n  git push -u <remote> <branch>\n");

  // sync_remote alone: the branch of the same name there.
  a_.write(a_.config_path(), "[git]\nsync_remote = \" origin \"\n");
  // The spaces around origin are trimmed, and the branch is taken to be the current one, main.
  push_from(b_, "common/.vimrc", "set number\n");
  r = a_.kestl({"sync", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\n");  // the empty line apply's table always starts with
  EXPECT_TRUE(a_.is_symlink(".vimrc"));

  // A branch the remote does not have yet: the error says how to make the first push.
  ASSERT_EQ(repo_git(a_, {"checkout", "-q", "-b", "laptop"}).status, 0);
  // The remote has no laptop branch, so counting commits fails and the error ends with the
  // first-push command.
  r = a_.kestl({"sync"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error: Failed to count commits: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("make the first push by hand: git -C " + a_.repo().string() +
                       " push -u origin laptop\n"),
            std::string::npos)
      << r.err;
}

TEST_F(Sync, RefusesWhenGitIsOffOrThereIsNothingToSyncFrom) {
  struct Case {
    std::string config;
    std::string error;
  };
  // Each configuration is a reason to refuse: git turned off, git marked unavailable, or a repo
  // setting naming a missing directory, shown with ~ expanded.
  const std::vector<Case> cases = {
      {"[git]\nenable = false\n", "Git operations are disabled in config"},
      {"[git]\navailable = false\n",
       "Git is not available. Run `kestl init` again after installing git"},
      {"[core]\nrepo = \"~/elsewhere\"\n",
       "Repository not found: " + a_.path("elsewhere").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    a_.write(a_.config_path(), c.config);
    const RunResult r = a_.kestl({"sync"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: " + c.error + "\n");
  }
  // With the configuration removed, defaults apply again, and a detached HEAD leaves no branch to
  // sync.
  stdfs::remove(a_.config_path());
  ASSERT_EQ(repo_git(a_, {"checkout", "-q", "--detach"}).status, 0);
  const RunResult r = a_.kestl({"sync"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: No active branch detected\n");
}

// The whole story as two users' machines live it: set up on A, pushed once by hand, imported on
// B, changes going both ways, and a conflict that leaves nothing half-merged.
TEST(SyncStory, TwoMachinesStayInStepThroughABareRemote) {
  // Each machine gets its own Sandbox and GpgHome; secret add runs on a, and b's import restores
  // .netrc.
  Sandbox a;
  Sandbox b;
  GpgHome a_gpg(a);
  GpgHome b_gpg(b);
  const stdfs::path remote = a.root() / "remote.git";
  ASSERT_EQ(a.run({"git", "init", "-q", "--bare", remote.string()}).status, 0);

  ASSERT_EQ(a.kestl({"init", "--quiet"}).status, 0);
  a.write(".bashrc", "alias ll='ls -l'\n");
  a.write(".config/nvim/init.vim", "set number\n");
  a.write(".netrc", "machine example.org password secret\n");
  ASSERT_EQ(a.kestl({"add", ".bashrc", ".config/nvim"}).status, 0);
  ASSERT_EQ(a.kestl({"profile", "create", "laptop"}).status, 0);
  ASSERT_EQ(a.kestl({"secret", "add", ".netrc"}).status, 0);
  // No upstream yet: sync says how to make the first push, which is made by hand.
  EXPECT_NE(a.kestl({"sync"}).err.find("No git sync remote configured."), std::string::npos);
  ASSERT_EQ(repo_git(a, {"remote", "add", "origin", remote.string()}).status, 0);
  ASSERT_EQ(repo_git(a, {"push", "-q", "-u", "origin", "main"}).status, 0);
  EXPECT_EQ(a.kestl({"sync"}).out, "\u2714 Already up to date\n");

  // import takes the remote and links it: .bashrc becomes a link, and the secret .netrc comes back
  // with its content.
  const RunResult imported = b.kestl({"import", remote.string()});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_TRUE(b.is_symlink(".bashrc"));
  EXPECT_EQ(b.read(".config/nvim/init.vim"), "set number\n");
  EXPECT_EQ(b.read(".netrc"), "machine example.org password secret\n");

  // B changes a file through its link and syncs; A pulls it and sees it through its own link.
  b.write(".bashrc", "alias ll='ls -la'\n");
  // The edit went through the link into the stored file, so b's sync commits it before syncing.
  RunResult r = b.kestl({"sync"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Committed local changes before sync"), std::string::npos) << r.out;
  r = a.kestl({"sync"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Pulled "), std::string::npos) << r.out;
  EXPECT_EQ(a.read(".bashrc"), "alias ll='ls -la'\n");
  EXPECT_TRUE(a.is_symlink(".bashrc"));

  // Both change the same line: A syncs first, B gets the conflict report and an intact tree.
  a.write(".bashrc", "alias ll='ls -l --color'\n");
  b.write(".bashrc", "alias ll='ls -lh'\n");
  // a syncs first and pushes. b then diverges on the same line and gets the conflict.
  ASSERT_EQ(a.kestl({"sync"}).status, 0);
  r = b.kestl({"sync"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "\u2716 Sync failed - conflicting files:\nError: Sync failed due to merge conflicts\n");
  EXPECT_NE(r.out.find("common/.bashrc\n\n"), std::string::npos) << r.out;
  // As in the fixture test, nothing is left half-merged and b keeps its own text.
  EXPECT_FALSE(b.exists(b.repo() / ".git/MERGE_HEAD"));
  EXPECT_EQ(repo_git(b, {"status", "--porcelain"}).out, "");
  EXPECT_EQ(b.read(".bashrc"), "alias ll='ls -lh'\n");
}

}  // namespace
}  // namespace kestl::test
