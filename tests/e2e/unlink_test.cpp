/*
 * End-to-end tests of kestl unlink: removing every link with --all --force, unlinking given files
 * and confirmed directories, and picking a file on a terminal. Each test builds an uncommitted
 * repository through manage(), runs unlink, and then checks stdout, stderr, the status, and which
 * HOME entries are still symlinks. The first test also checks that the repository's sources and
 * commit count stay untouched.
 */
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/repository.hpp"
#include "support/sandbox.hpp"
#include "support/symbols.hpp"

namespace kestl::test {
namespace {

namespace stdfs = std::filesystem;

// The profile work, none active, and nothing committed.
const Managed k_uncommitted{.profiles = R"({"active": null, "profiles": {"work": {}}})",
                            .commit = false};

TEST(Unlink, AllWithForceRemovesEveryLinkWhereverItPointsThenSkipsThemAll) {
  Sandbox home;
  manage(home,
         {"common/.bashrc", "common/.config/nvim/init.vim", "common/.profile", "common/.vimrc",
          "profiles/work/.gitconfig"},
         k_uncommitted);
  // .profile becomes a regular file, which unlink reports as "not a symlink" and leaves in place,
  // and .vimrc becomes a link pointing outside the repository, which --force still removes.
  stdfs::remove(home.path(".profile"));
  home.write(".profile", "mine");
  stdfs::remove(home.path(".vimrc"));
  home.symlink(".vimrc", home.root() / "elsewhere");

  const RunResult first = home.kestl({"unlink", "--all", "--force"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, k_warn + ".profile is not a symlink\n" +
                           "\n"
                           "ACTION       TARGET       \n" +
                           k_warn + "Unlinked   .bashrc      \n" + k_warn +
                           "Unlinked   .config/nvim/init.vim\n" + k_warn +
                           "Unlinked   .vimrc       \n" + "\n" + k_info + "3 files unlinked\n");
  EXPECT_EQ(first.err, "");
  // Checking .config/nvim rather than init.vim requires the emptied parent directory to be gone as
  // well.
  for (const char* rel : {".bashrc", ".config/nvim", ".vimrc", ".gitconfig"}) {
    EXPECT_FALSE(home.exists(rel)) << rel;
  }
  EXPECT_EQ(home.read(".profile"), "mine");
  // The repository is left as it was: every source stays, nothing is committed.
  for (const char* source : {"common/.bashrc", "common/.config/nvim/init.vim", "common/.profile",
                             "common/.vimrc", "profiles/work/.gitconfig"}) {
    // manage() writes each source with its own path as content, so this shows that no source was
    // rewritten.
    EXPECT_EQ(home.read(home.repo() / source), source);
  }
  // k_uncommitted turns off the setup commit, so "0\n" means unlink itself committed nothing.
  EXPECT_EQ(commit_count(home), "0\n");

  // The second run finds nothing left to unlink and reports four skips, yet it still warns about
  // the regular .profile.
  const RunResult second = home.kestl({"unlink", "--all", "--force"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out,
            k_warn + ".profile is not a symlink\n" + "\n" + k_ok + "Nothing to do (4 skipped)\n");
}

TEST(Unlink, TargetsTakeFilesAndConfirmedDirectoriesInOrder) {
  const std::string nvim_question =
      "Unlink (remove symlinks only) all managed files under .config/nvim/? [y/N]:";
  const std::string all_question =
      "Unlink (remove symlinks only) all files from the repository recursively? [y/N]:";
  // The leading newline parts the prompt, which has no newline of its own, from the table.
  const std::string header = "\nACTION       TARGET       \n";
  const std::string bashrc_row = k_warn + "Unlinked   .bashrc      \n";
  const std::string nvim_rows = k_warn + "Unlinked   .config/nvim/init.vim\n" + k_warn +
                                "Unlinked   .config/nvim/lua/plugins.lua\n";
  // These are the three HOME paths that every case checks for being, or no longer being, a
  // symlink.
  const std::vector<std::string> everything = {".bashrc", ".config/nvim/init.vim",
                                               ".config/nvim/lua/plugins.lua"};
  struct Case {
    std::vector<std::string> args;
    std::string answer;
    std::string out;
    std::string err;
    std::vector<std::string> unlinked;
  };
  // A directory target needs a y answer unless --force is given. The answer " YES " is accepted,
  // so the reply is trimmed and not case-sensitive. --quiet keeps only a blank line on stdout. A
  // leading ~ is expanded. Targets are unlinked in the order given. Any error or refusal happens
  // before the first change.
  const Case cases[] = {
      {{".bashrc"}, "", header + bashrc_row + "\n" + k_info + "1 file unlinked\n", "", {".bashrc"}},
      {{".config/nvim", ".config/nvim/init.vim", ".bashrc"},
       "y\n",
       nvim_question + header + nvim_rows + bashrc_row + "\n" + k_info + "3 files unlinked\n",
       "",
       everything},
      {{"--force", "~/.config/nvim"},
       "",
       header + nvim_rows + "\n" + k_info + "2 files unlinked\n",
       "",
       {".config/nvim/init.vim", ".config/nvim/lua/plugins.lua"}},
      {{"--all"},
       " YES \n",
       all_question + header + bashrc_row + nvim_rows + "\n" + k_info + "3 files unlinked\n",
       "",
       everything},
      {{"--quiet", ".bashrc"}, "", "\n", "", {".bashrc"}},
      // A file reached twice is planned once.
      {{"--dry-run", ".config/nvim", ".config/nvim/init.vim"},
       "y\n",
       nvim_question +
           "\nACTION         TARGET         \n"
           "Would unlink   .config/nvim/init.vim\n"
           "Would unlink   .config/nvim/lua/plugins.lua\n\n" +
           k_info + "[dry-run] 2 files unlinked\n",
       "",
       {}},
      // A refusal changes nothing, not even the file targets given before the directory.
      {{".bashrc", ".config/nvim"}, "n\n", nvim_question, "Error: Aborted\n", {}},
      {{"--all"}, "\n", all_question, "Error: Aborted\n", {}},
      // Every target resolves before anything is asked or done.
      {{".bashrc", ".nothing", ".config/nvim"},
       "y\n",
       "",
       "Error: Target is not managed: .nothing\n",
       {}},
      {{".config/nvim/init.vim", "--profile", "work"},
       "",
       "",
       "Error: File '.config/nvim/init.vim' not found in profile 'work'.\n",
       {}},
  };
  for (const auto& c : cases) {
    // The trace joins the arguments and the answer, so a failure names its case.
    std::string name;
    for (const auto& arg : c.args) {
      name += arg + " ";
    }
    SCOPED_TRACE(name + "answered " + c.answer);
    // Each case needs a fresh sandbox because earlier cases remove links.
    Sandbox home;
    manage(home,
           {"common/.bashrc", "common/.config/nvim/init.vim", "common/.config/nvim/lua/plugins.lua",
            "profiles/work/.bashrc"},
           k_uncommitted);
    std::vector<std::string> args{"unlink"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The answer reaches unlink's confirmation prompt through stdin.
    const RunResult r = home.kestl(args, {.stdin_text = c.answer});
    // Status 1 is expected exactly when the case expects an error message.
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    // Every path not listed as unlinked must still be a symlink, so dry runs and aborted cases
    // leave all three links in place.
    const std::set<std::string> unlinked(c.unlinked.begin(), c.unlinked.end());
    for (const std::string& rel : everything) {
      EXPECT_EQ(home.is_symlink(rel), !unlinked.contains(rel)) << rel;
    }
  }
}

TEST(Unlink, WithoutTargetUnlinksTheFilePickedOnTheTerminal) {
  Sandbox home;
  // Two files give the down arrow a second entry to move to.
  manage(home, {"common/.bashrc", "common/.config/nvim/init.vim"}, k_uncommitted);
  // The second entry of the list, chosen with the down arrow.
  const RunResult r = home.kestl({"unlink"}, {.stdin_text = "\x1b[B\r", .tty = true});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Select a file to unlink:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 file unlinked"), std::string::npos) << r.out;
  // The first entry, .bashrc, stays linked, while the selected init.vim is removed.
  EXPECT_TRUE(home.is_symlink(".bashrc"));
  EXPECT_FALSE(home.exists(".config/nvim/init.vim"));
}

}  // namespace
}  // namespace kestl::test
