/*
 * End-to-end tests for `kestl apply`: each test builds a throwaway home with Sandbox, fills a
 * repository with make_repository, runs the binary through home.kestl and checks the exit status,
 * the exact stdout and stderr text and the resulting files. Paths under common/ are linked
 * whenever present, while paths under profiles/<name>/ are linked only for the profile named by
 * make_repository's third argument, and such a profile file shadows the common file of the same
 * name. Output is compared as whole strings, so column padding and the k_ok, k_warn and k_info
 * prefixes must match exactly.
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

// Rows are sorted component by component: ".config" sorts before ".config-b", so .config/a and
// .config/nvim/init.vim come first, even though '-' sorts before '/' in plain byte order. Both
// columns share one width, the action label plus its marker and spaces (12 here), and the
// 21-character target simply overruns it.
TEST(Apply, LinksEveryEffectiveFileInComponentOrderThenHasNothingToDo) {
  Sandbox home;
  make_repository(home, {"common/.config-b", "common/.config/a", "common/.config/nvim/init.vim",
                         ".vimrc", "profiles/work/.gitconfig"});
  const RunResult first = home.kestl({"apply"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out,
            "\n"
            "ACTION      TARGET      \n" +
                k_ok + "Created   .config/a   \n" + k_ok + "Created   .config/nvim/init.vim\n" +
                k_ok + "Created   .config-b   \n" + k_ok + "Created   .vimrc      \n" + "\n" +
                k_info + "4 links created, 0 updated, 0 removed\n");
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(home.link_target(".config/nvim/init.vim"),
            home.repo() / "common/.config/nvim/init.vim");
  EXPECT_EQ(home.link_target(".vimrc"), home.repo() / ".vimrc");
  // Reading follows the link, so this yields the content make_repository gave the stored file,
  // which is its repository path.
  EXPECT_EQ(home.read(".config-b"), "common/.config-b");
  // Only in a profile that is not active.
  EXPECT_FALSE(home.exists(".gitconfig"));

  const RunResult second = home.kestl({"apply"});
  ASSERT_EQ(second.status, 0) << second.err;
  // The second run finds every link correct and prints only the summary line, with no table.
  EXPECT_EQ(second.out, "\n" + k_ok + "Nothing to do (4 already up to date)\n");
}

// Each case starts from a fresh Sandbox with the same three conflicts: a regular file, a directory
// where a file is managed, and a link to something outside the repository.
TEST(Apply, ReplacesWrongLinksAlwaysAndOtherFilesOnlyWithForce) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    bool replaced;  // the regular file and the directory
  };
  // Without --force, standard error says what stayed unlinked, which the table shows only with
  // --verbose.
  const std::string passed_over =
      k_warn +
      "2 file(s) not linked: something else is at the HOME path (see `kestl status`; `kestl "
      "apply --force` replaces it, keeping the old file in the trash)\n";
  const Case cases[] = {
      {{"apply"},
       "\nACTION      TARGET      \n" + k_ok + "Updated   .wrong      \n\n" + k_info +
           "0 links created, 1 updated, 0 removed\n",
       false},
      {{"apply", "--verbose"},
       "\nACTION      TARGET      \nSkipped     .bashrc     \nSkipped     .config/app \n" + k_ok +
           "Updated   .wrong      \n\n" + k_info + "0 links created, 1 updated, 0 removed\n",
       false},
      {{"apply", "--force"},
       "\nACTION" + std::string(27, ' ') + "TARGET" + std::string(27, ' ') + "\n" + k_ok +
           "Updated (old moved to trash)   .bashrc" + std::string(26, ' ') + "\n" + k_ok +
           "Updated (old moved to trash)   .config/app" + std::string(22, ' ') + "\n" + k_ok +
           "Updated" + std::string(24, ' ') + ".wrong" + std::string(27, ' ') + "\n\n" + k_info +
           "0 links created, 3 updated, 0 removed\n",
       true},
  };
  for (const auto& c : cases) {
    // The last argument tells the three cases apart in failure messages.
    SCOPED_TRACE(c.args.back());
    Sandbox home;
    // The trash location is taken before apply runs, so the no-force cases can check that it was
    // never created.
    const stdfs::path trash = trash_in_sandbox(home);
    make_repository(home, {"common/.bashrc", "common/.config/app", "common/.wrong"});
    home.write(".bashrc", "kept in HOME");
    home.write(".config/app/settings", "a directory where a file is managed");
    // A link elsewhere is replaced even when it points at an existing file.
    home.write(".elsewhere", "");
    home.symlink(".wrong", home.path(".elsewhere"));

    const RunResult r = home.kestl(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.replaced ? "" : passed_over);
    EXPECT_EQ(home.link_target(".wrong"), home.repo() / "common/.wrong");
    EXPECT_EQ(home.is_symlink(".bashrc"), c.replaced);
    EXPECT_EQ(home.is_symlink(".config/app"), c.replaced);
    if (!c.replaced) {
      EXPECT_EQ(home.read(".bashrc"), "kept in HOME");
      EXPECT_TRUE(home.exists(".config/app/settings"));
      // Files left in place because of a conflict still count as up to date on the rerun, giving 3
      // rather than 1.
      EXPECT_EQ(home.kestl({"apply"}).out, "\n" + k_ok + "Nothing to do (3 already up to date)\n");
      EXPECT_FALSE(home.exists(trash));
      continue;
    }
    // What --force replaced is in the trash whole, the directory with its files; the link it
    // replaced without --force is not.
    EXPECT_EQ(names_below(trash / "files"),
              (std::set<std::string>{".bashrc", "app", "app/settings"}));
    EXPECT_EQ(home.read(trash / "files/.bashrc"), "kept in HOME");
    EXPECT_EQ(home.read(trash / "files/app/settings"), "a directory where a file is managed");
    EXPECT_EQ(names_below(trash / "info"),
              (std::set<std::string>{".bashrc.trashinfo", "app.trashinfo"}));
    // The .trashinfo record stores the full original HOME path on its own line.
    EXPECT_NE(home.read(trash / "info/app.trashinfo")
                  .find("\nPath=" + home.path(".config/app").string() + "\n"),
              std::string::npos);
  }
}

// .config is a hand-made link into the repository, so .config/app.conf already resolves to the
// stored file, and replacing it would destroy the stored copy.
TEST(Apply, ForceNeverDeletesTheRepositoryThroughALinkedDirectory) {
  Sandbox home;
  make_repository(home, {"common/.config/app.conf", "common/.bashrc"});
  // A whole directory linked into the repository by hand: its files are the stored ones.
  home.symlink(".config", home.repo() / "common/.config");
  const RunResult r = home.kestl({"apply", "--force"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The refusal warning is printed before the table, and the skipped file is left out of the
  // counts.
  EXPECT_EQ(r.out, k_warn +
                       ".config/app.conf was not replaced: it is inside the repository or holds "
                       "it\n\nACTION      TARGET      \n" +
                       k_ok + "Created   .bashrc     \n\n" + k_info +
                       "1 link created, 0 updated, 0 removed\n");
  EXPECT_EQ(home.read(home.repo() / "common/.config/app.conf"), "common/.config/app.conf");
  // The stored file keeps its content and is not turned into a link to itself.
  EXPECT_FALSE(home.is_symlink(home.repo() / "common/.config/app.conf"));
}

// A link to an inactive profile's file is removed, and a link to a common file is repointed when
// the active profile shadows it.
TEST(Apply, SwitchingProfilesUnlinksTheOldProfilesLinksAndRelinksShadowedFiles) {
  Sandbox home;
  make_repository(home,
                  {"common/.gitconfig", "profiles/work/.gitconfig", "profiles/home/.zshrc",
                   "profiles/home/.unlinked"},
                  "\"work\"");
  // Left from the time the profile home was active.
  home.symlink(".zshrc", home.repo() / "profiles/home/.zshrc");
  home.symlink(".gitconfig", home.repo() / "common/.gitconfig");
  // Pointing into the repository at a path nobody manages: not visited.
  home.symlink(".stray", home.repo() / "common/.stray");
  const RunResult r = home.kestl({"apply"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\nACTION       TARGET       \n" + k_ok + "Updated    .gitconfig   \n" + k_warn +
                       "Unlinked   .zshrc       \n\n" + k_info +
                       "0 links created, 1 updated, 1 removed\n");
  EXPECT_EQ(home.link_target(".gitconfig"), home.repo() / "profiles/work/.gitconfig");
  EXPECT_FALSE(home.exists(".zshrc"));
  EXPECT_FALSE(home.exists(".unlinked"));
  // A link into the repository at an unmanaged path is neither counted nor removed.
  EXPECT_TRUE(home.is_symlink(".stray"));
}

TEST(Apply, CheckReportsEveryKindOfProblemAndFails) {
  Sandbox home;
  make_repository(home,
                  {"common/.a-broken", "common/.b-missing", "common/.c-conflict",
                   "common/.d-linked", "profiles/home/.e-unexpected"},
                  "\"work\"");
  home.symlink(".a-broken", home.repo() / "common/.gone");
  home.write(".c-conflict", "");
  home.symlink(".d-linked", home.repo() / "common/.d-linked");
  home.symlink(".e-unexpected", home.repo() / "profiles/home/.e-unexpected");
  // The snapshot proves that check mode writes nothing, even with --force.
  const std::set<std::string> before = tree_of(home.home());

  // --force changes nothing in check mode.
  const RunResult r = home.kestl({"apply", "--check", "--force"});
  EXPECT_EQ(r.status, 1);
  // The a- to e- prefixes fix the row order. The correct .d-linked gets no row but is counted
  // among the 5 checked, and Broken and Missing use a cross mark where Conflict and Unexpected use
  // k_warn.
  EXPECT_EQ(r.out,
            "\nACTION         TARGET         \n"
            "\u2716 Broken       .a-broken      \n"
            "\u2716 Missing      .b-missing     \n" +
                k_warn + "Conflict     .c-conflict    \n" + k_warn +
                "Unexpected   .e-unexpected  \n\n" + k_warn + "4 issues found (5 checked)\n");
  // The count in the error equals the number of rows shown.
  EXPECT_EQ(r.err, "Error: apply check failed: 4 managed files are not correctly linked\n");
  EXPECT_EQ(tree_of(home.home()), before);
}

TEST(Apply, CheckWithOneIssueUsesTheSingularAndPassesWhenAllIsLinked) {
  Sandbox home;
  // An empty repository passes with 0 checked.
  make_repository(home, {});
  const RunResult empty = home.kestl({"apply", "--check"});
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(empty.out, "\n" + k_ok + "All managed files are correctly linked (0 checked)\n");

  // Adding files to the existing repository, then linking them quietly, sets up the passing check.
  make_repository(home, {"common/.bashrc", "common/.profile"});
  ASSERT_EQ(home.kestl({"apply", "--quiet"}).status, 0);
  const RunResult linked = home.kestl({"apply", "--check"});
  EXPECT_EQ(linked.status, 0) << linked.err;
  EXPECT_EQ(linked.out, "\n" + k_ok + "All managed files are correctly linked (2 checked)\n");

  // Removing one link leaves exactly one Missing issue, so the error uses the singular "file is".
  stdfs::remove(home.path(".profile"));
  const RunResult one = home.kestl({"apply", "--check", "--quiet"});
  EXPECT_EQ(one.status, 1);
  // --quiet drops the table and summary but keeps the leading empty line; the error still goes to
  // stderr.
  EXPECT_EQ(one.out, "\n");
  EXPECT_EQ(one.err, "Error: apply check failed: 1 managed file is not correctly linked\n");
}

TEST(Apply, DryRunPlansWithWouldLabelsAndChangesNothing) {
  Sandbox home;
  make_repository(home, {"common/.new", "common/.wrong", "common/.occupied", "profiles/home/.old"},
                  "\"work\"");
  home.symlink(".wrong", "/etc/hosts");
  home.write(".occupied", "mine");
  home.symlink(".old", home.repo() / "profiles/home/.old");
  // Snapshotting the whole sandbox root, not only HOME, also catches a trash created by mistake.
  const std::set<std::string> before = tree_of(home.root());
  const RunResult r = home.kestl({"apply", "--dry-run", "--force"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string pad(21, ' ');
  // Dry-run labels carry no marker, so the width comes from "Would update (old moved to trash)"
  // (33 characters) plus three spaces, giving 36, which is "ACTION" plus 30 spaces. The summary
  // gains a "[dry-run]" prefix.
  EXPECT_EQ(r.out, "\nACTION" + std::string(30, ' ') + "TARGET" + std::string(30, ' ') + "\n" +
                       "Would create" + pad + "   .new" + pad + "           \n" +
                       "Would update (old moved to trash)   .occupied" + pad + "      \n" +
                       "Would unlink" + pad + "   .old" + pad + "           \n" + "Would update" +
                       pad + "   .wrong" + pad + "         \n\n" + k_info +
                       "[dry-run] 1 link created, 2 updated, 1 removed\n");
  EXPECT_EQ(tree_of(home.root()), before);
}

TEST(Apply, QuietPrintsOnlyTheTablesEmptyLine) {
  Sandbox home;
  make_repository(home, {"common/.bashrc"});
  // --quiet wins over --verbose.
  const RunResult r = home.kestl({"apply", "--quiet", "--verbose"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\n");
  EXPECT_TRUE(home.is_symlink(".bashrc"));
}

TEST(Apply, MissingRepositoryIsOnlyAWarning) {
  Sandbox home;
  // A missing repository is reported on stdout with status 0, even in check mode.
  const RunResult r = home.kestl({"apply", "--check"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, k_warn + "Repository not initialized. Run `kestl init` first.\n");
  EXPECT_EQ(r.err, "");
}

TEST(Apply, FileSystemErrorEndsTheCommandWithoutATable) {
  Sandbox home;
  // ".a" sorts before "sub", so it is linked before the failure and stays linked.
  make_repository(home, {"common/.a", "common/sub/.b"});
  // A regular file where a parent directory has to be made.
  home.write("sub", "not a directory");
  const RunResult r = home.kestl({"apply"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The error names the path that blocked the directory, and the underlying cause follows after a
  // blank line. No table is printed.
  EXPECT_EQ(r.err, "Error: Failed to create directory: " + home.path("sub").string() +
                       "\n\nCaused by:\n    Not a directory\n");
  EXPECT_TRUE(home.is_symlink(".a"));
}

}  // namespace
}  // namespace kestl::test
