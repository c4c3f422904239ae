/*
 * Drives `kestl del` end to end: each test builds a Sandbox whose repository manage_with_trash has
 * filled, linked and committed, runs the binary, and checks the exit status, the exact stdout and
 * stderr, what is left in HOME, in the repository and in the sandbox trash, and the last commit
 * subject. The cases cover the trash against --purge, dry runs, the confirmation question and its
 * refusal, --all across several profiles, a missing repository, and picking the file on a terminal
 * when no target is given.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/repository.hpp"
#include "support/sandbox.hpp"
#include "support/symbols.hpp"

namespace kestl::test {
namespace {

// A managed, committed repository, with the trash kept in the sandbox.
void manage_with_trash(Sandbox& home, const std::vector<std::string>& sources) {
  trash_in_sandbox(home);
  manage(home, sources);
}

TEST(Del, RemovesLinkAndSourceToTheTrashOrWithPurgeForGood) {
  // args is appended after "del". mode is both the word shown in the table's "Delete (...)" label
  // and the switch that chooses which trash checks run at the end.
  struct Case {
    std::vector<std::string> args;
    std::string mode;
  };
  // Both cases name the same file, once relative and once as "~/.bashrc". The commit subject
  // repeats the first argument as it was typed, so the purge case expects "kestl: delete
  // ~/.bashrc".
  const Case cases[] = {{{".bashrc"}, "trash"}, {{"~/.bashrc", "--purge"}, "purge"}};
  for (const auto& c : cases) {
    // SCOPED_TRACE tags any failure with the mode, so one loop can still say which case broke.
    SCOPED_TRACE(c.mode);
    // A fresh Sandbox per case, so the trash case's deletion cannot leave anything behind for the
    // purge case.
    Sandbox home;
    manage_with_trash(home, {"common/.bashrc", "common/.vimrc"});
    std::vector<std::string> args{"del"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = home.kestl(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // The expected text is a header row, one row for the deleted file with its padded mode label,
    // a blank line, and a summary. The summary uses the singular "1 file delete".
    EXPECT_EQ(r.out, "\nACTION             TARGET             \n" + k_warn + "Delete (" + c.mode +
                         ")   .bashrc            \n\n" + k_info + "1 file delete\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(home.exists(".bashrc"));
    EXPECT_FALSE(home.exists(home.repo() / "common/.bashrc"));
    EXPECT_EQ(last_subject(home), "kestl: delete " + c.args.front() + "\n");
    // An empty porcelain status shows that the deletion was committed in full, with nothing left
    // staged or untracked.
    EXPECT_EQ(repo_git(home, {"status", "--porcelain"}).out, "");
    // The other managed file keeps its link, which shows that only the named target is removed.
    EXPECT_TRUE(home.is_symlink(".vimrc"));

    const auto trash = home.root() / "data/Trash";
    if (c.mode == "trash") {
      // The managed sources hold their own repository-relative path as content, so reading
      // "common/.bashrc" from the trash proves the stored source was moved there, not the HOME
      // link.
      EXPECT_EQ(home.read(trash / "files/.bashrc"), "common/.bashrc");
      EXPECT_TRUE(home.exists(trash / "info/.bashrc.trashinfo"));
    } else {
      // With --purge nothing reaches the trash; the file is gone for good.
      EXPECT_FALSE(home.exists(trash / "files/.bashrc"));
    }
  }
}

// Every run here must leave the links, the sources, the trash and the history exactly as
// manage_with_trash made them.
TEST(Del, QuestionsDryRunsAndRefusalsChangeNothing) {
  const std::string all_question =
      "DELETE all files from the repository recursively (dangerous)? [y/N]:";
  const std::string nvim_question = "DELETE all managed files under .config/nvim/? [y/N]:";
  // Builds the two-row table for the nvim folder. Each row starts with the same padded label, so
  // only the mode word differs between the two tables.
  const auto table = [](const std::string& mode) {
    const std::string label = k_warn + "Delete (" + mode + ")   ";
    return "\nACTION             TARGET             \n" + label + ".config/nvim/init.vim\n" +
           label + ".config/nvim/lua/plugins.lua\n\n";
  };
  // answer is fed to stdin. out includes the question text because the question is printed without
  // a line break before whatever follows it.
  struct Case {
    std::vector<std::string> args;
    std::string answer;
    std::string out;
    std::string err;
  };
  // Case 1: a dry run still asks, and after "y" it prints the table with a "[dry-run]" summary.
  // Case 2: --force skips the question, so no answer is needed and the output starts with the
  // table. Case 3: "n" prints only the question and then aborts. Case 4: with --all, an answer
  // other than "y" (here "nope") also aborts.
  const Case cases[] = {
      {{".config/nvim", "--dry-run"},
       "y\n",
       nvim_question + table("trash") + k_info + "[dry-run] 2 files delete\n",
       ""},
      {{".config/nvim", "--dry-run", "--purge", "--force"},
       "",
       table("purge") + k_info + "[dry-run] 2 files delete\n",
       ""},
      {{".config/nvim"}, "n\n", nvim_question, "Error: Aborted\n"},
      {{"--all", "--purge"}, "nope\n", all_question, "Error: Aborted\n"},
  };
  for (const auto& c : cases) {
    // The label joins the first and last argument, for example ".config/nvim --dry-run".
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    Sandbox home;
    manage_with_trash(home,
                      {"common/.config/nvim/init.vim", "common/.config/nvim/lua/plugins.lua"});
    std::vector<std::string> args{"del"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = home.kestl(args, {.stdin_text = c.answer});
    // The exit status is 1 exactly for the cases that expect an error message, and 0 otherwise.
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    // Both HOME links still point to their repository sources, and each source still holds its
    // original content.
    for (const char* rel : {".config/nvim/init.vim", ".config/nvim/lua/plugins.lua"}) {
      EXPECT_EQ(home.link_target(rel), home.repo() / "common" / rel);
      EXPECT_EQ(home.read(home.repo() / "common" / rel), std::string("common/") + rel);
    }
    // The trash's files directory does not even exist, so nothing was moved there, not even by the
    // dry runs.
    EXPECT_FALSE(home.exists(home.root() / "data/Trash/files"));
    // The last commit is still the setup one, so no run committed anything.
    EXPECT_EQ(last_subject(home), "setup\n");
  }
}

// --all removes the sources of every profile, not just the active one, once the question is
// answered with "y".
TEST(Del, AllDeletesTheFilesOfEveryProfileOnceConfirmed) {
  Sandbox home;
  manage_with_trash(home, {"common/.bashrc", "profiles/work/.bashrc", "profiles/home/.gitconfig"});
  // Making "work" the active profile and applying switches the .bashrc link to the work variant.
  // The next line checks this before the deletion starts.
  home.write(home.repo() / ".kestl/profiles.json",
             R"({"active": "work", "profiles": {"home": {}, "work": {}}})");
  ASSERT_EQ(home.kestl({"apply"}).status, 0);
  ASSERT_EQ(home.link_target(".bashrc"), home.repo() / "profiles/work/.bashrc");

  const RunResult r = home.kestl({"del", "--all"}, {.stdin_text = "y\n"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string label = k_warn + "Delete (trash)   ";
  // Three rows for three sources: .bashrc appears twice, once for the common copy and once for the
  // work copy, and then .gitconfig from the home profile.
  EXPECT_EQ(r.out, "DELETE all files from the repository recursively (dangerous)? [y/N]:" +
                       std::string("\nACTION             TARGET             \n") + label +
                       ".bashrc            \n" + label + ".bashrc            \n" + label +
                       ".gitconfig         \n\n" + k_info + "3 files delete\n");
  EXPECT_FALSE(home.exists(".bashrc"));
  // The source directories themselves are gone, not just the files inside them.
  for (const char* source : {"common", "profiles/work", "profiles/home"}) {
    EXPECT_FALSE(home.exists(home.repo() / source)) << source;
  }
  EXPECT_EQ(last_subject(home), "kestl: delete all\n");
}

// Without a repository the command refuses at once, and the user's own file in HOME is left
// unchanged.
TEST(Del, TargetNeedsTheRepository) {
  Sandbox home;
  home.write(".bashrc", "mine");
  const RunResult r = home.kestl({"del", ".bashrc"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: Repository not found. Run `kestl init`\n");
  EXPECT_EQ(home.read(".bashrc"), "mine");
}

TEST(Del, WithoutTargetDeletesTheFilePickedOnTheTerminal) {
  Sandbox home;
  manage_with_trash(home, {"common/.bashrc", "common/.vimrc"});
  // On the terminal, the escape sequence for the down arrow followed by Enter moves the picker
  // from the first file to the second. So .vimrc is deleted and .bashrc stays.
  const RunResult r = home.kestl({"del", "--purge"}, {.stdin_text = "\x1b[B\r", .tty = true});
  ASSERT_EQ(r.status, 0) << r.out;
  // The text is searched rather than compared exactly, because the picker's terminal drawing
  // surrounds it and its lines end in "\r\n".
  EXPECT_NE(r.out.find("Select a file\r\n-------------\r\n:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 file delete"), std::string::npos) << r.out;
  EXPECT_TRUE(home.is_symlink(".bashrc"));
  EXPECT_FALSE(home.exists(".vimrc"));
  EXPECT_FALSE(home.exists(home.repo() / "common/.vimrc"));
}

}  // namespace
}  // namespace kestl::test
