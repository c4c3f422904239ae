/*
 * Checks `kestl restore`, which puts managed files back in HOME as plain files, removes them from
 * the repository and commits. Each test starts from a fresh Sandbox in which manage sets up the
 * three k_sources; as the checks show, each repository file holds its own path as content, HOME
 * links point to it, and the last commit subject is "setup". The tests cover one file, a directory
 * target, commit subjects, refusal and dry run, and a file picked on a terminal.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/repository.hpp"
#include "support/sandbox.hpp"
#include "support/symbols.hpp"

namespace kestl::test {
namespace {

// Every source lies under common/; its HOME target is the path with that prefix cut off, as the
// refusal test computes with substr.
const std::vector<std::string> k_sources = {"common/.bashrc", "common/.config/nvim/init.vim",
                                            "common/.config/nvim/lua/plugins.lua"};

TEST(Restore, PutsTheFileBackInHomeAndItIsNoLongerManaged) {
  Sandbox home;
  manage(home, k_sources);
  const RunResult r = home.kestl({"restore", ".bashrc"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\nACTION       TARGET       \n" + k_ok + "Restored   .bashrc      \n\n" +
                       k_info + "1 file restore\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(home.is_symlink(".bashrc"));
  EXPECT_EQ(home.read(".bashrc"), "common/.bashrc");
  // The repository copy is gone, and the empty porcelain status below shows its removal was
  // committed.
  EXPECT_FALSE(home.exists(home.repo() / "common/.bashrc"));
  EXPECT_EQ(last_subject(home), "kestl: restore .bashrc\n");
  EXPECT_EQ(repo_git(home, {"status", "--porcelain"}).out, "");

  // Once restored, .bashrc is unknown to source-path, and apply leaves it as it is, counting only
  // the two nvim files as up to date.
  EXPECT_EQ(home.kestl({"source-path", ".bashrc"}).err, "Error: Target is not managed: .bashrc\n");
  const RunResult applied = home.kestl({"apply"});
  EXPECT_EQ(applied.out, "\n" + k_ok + "Nothing to do (2 already up to date)\n");
  EXPECT_EQ(home.read(".bashrc"), "common/.bashrc");
}

TEST(Restore, DirectoryTargetRestoresEveryFileBelowItAndPrunesTheStorage) {
  Sandbox home;
  manage(home, k_sources);
  // A directory target asks for confirmation; "y" on stdin agrees.
  const RunResult r = home.kestl({"restore", ".config/nvim"}, {.stdin_text = "y\n"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Restore (restore to HOME) all managed files under .config/nvim/? [y/N]:"
            "\nACTION       TARGET       \n" +
                k_ok + "Restored   .config/nvim/init.vim\n" + k_ok +
                "Restored   .config/nvim/lua/plugins.lua\n\n" + k_info + "2 files restore\n");
  EXPECT_EQ(home.read(".config/nvim/init.vim"), "common/.config/nvim/init.vim");
  EXPECT_EQ(home.read(".config/nvim/lua/plugins.lua"), "common/.config/nvim/lua/plugins.lua");
  EXPECT_FALSE(home.is_symlink(".config/nvim/init.vim"));
  // Directories left empty under common/ are pruned as well, while .bashrc stays linked.
  EXPECT_FALSE(home.exists(home.repo() / "common/.config"));
  EXPECT_TRUE(home.is_symlink(".bashrc"));
}

TEST(Restore, CommitNamesTheOneTargetOrCountsTheTargets) {
  struct Case {
    std::vector<std::string> args;
    std::string subject;
  };
  // A single target is named as typed, ~ included; two or more give a count even when both name
  // .bashrc; --all gives "all".
  const Case cases[] = {
      {{".bashrc"}, "kestl: restore .bashrc"},
      {{"--force", "~/.config/nvim"}, "kestl: restore ~/.config/nvim"},
      // Two targets naming the same file still count as two.
      {{".bashrc", "~/.bashrc"}, "kestl: restore 2 targets"},
      {{"--force", ".bashrc", ".config/nvim"}, "kestl: restore 2 targets"},
      {{"--all", "--force"}, "kestl: restore all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subject);
    Sandbox home;
    manage(home, k_sources);
    std::vector<std::string> args{"restore"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = home.kestl(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(last_subject(home), c.subject + "\n");
    EXPECT_EQ(repo_git(home, {"status", "--porcelain"}).out, "");
  }
}

TEST(Restore, RefusalOrDryRunChangesNothingAndNeverCommits) {
  const std::string all_question =
      "Restore (restore to HOME) all files from the repository recursively? [y/N]:";
  struct Case {
    std::vector<std::string> args;
    std::string answer;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"--all"}, "no\n", all_question, "Error: Aborted\n"},
      {{".bashrc", ".config/nvim"},
       "",
       "Restore (restore to HOME) all managed files under .config/nvim/? [y/N]:",
       "Error: Aborted\n"},
      // Dry runs ask too.
      {{"--all", "--dry-run"},
       "y\n",
       all_question +
           "\nACTION          TARGET          \n"
           "Would restore   .bashrc         \n"
           "Would restore   .config/nvim/init.vim\n"
           "Would restore   .config/nvim/lua/plugins.lua\n\n" +
           k_info + "[dry-run] 3 files restore\n",
       ""},
      {{"--all", "--dry-run", "--quiet", "--force"}, "", "\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    Sandbox home;
    manage(home, k_sources);
    std::vector<std::string> args{"restore"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = home.kestl(args, {.stdin_text = c.answer});
    // A case with an error expects status 1; the last case, with --force and --quiet, skips the
    // question and prints only a newline.
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    for (const auto& source : k_sources) {
      EXPECT_EQ(home.read(home.repo() / source), source);
      EXPECT_EQ(home.link_target(source.substr(std::string("common/").size())),
                home.repo() / source);
    }
    // A subject still equal to "setup" means no restore commit was made.
    EXPECT_EQ(last_subject(home), "setup\n");
  }
}

TEST(Restore, WithoutTargetRestoresTheFilePickedOnTheTerminal) {
  Sandbox home;
  manage(home, k_sources);
  // A carriage return accepts the first entry in the picker, which the checks below show is
  // .bashrc.
  const RunResult r = home.kestl({"restore"}, {.stdin_text = "\r", .tty = true});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Select a file\r\n-------------\r\n:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 file restore"), std::string::npos) << r.out;
  EXPECT_EQ(home.read(".bashrc"), "common/.bashrc");
  EXPECT_FALSE(home.is_symlink(".bashrc"));
  EXPECT_TRUE(home.is_symlink(".config/nvim/init.vim"));
}

}  // namespace
}  // namespace kestl::test
