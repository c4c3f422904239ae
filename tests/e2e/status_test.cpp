/*
 * End-to-end checks of the status command in its default, --all, --counter, --json and --less
 * views. make_troubled_home builds a home with every link state: correct links, a missing link, a
 * link to a vanished file, and a plain file where a link belongs. The default view lists only
 * problems, grouped by state, and exits 1 when it finds any. The other views exit 0, and --json
 * takes precedence when combined with them. Further tests cover profile selection, empty
 * selections, a corrupt profiles file and leftovers of interrupted writes.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/repository.hpp"
#include "support/sandbox.hpp"
#include "support/symbols.hpp"

namespace kestl::test {
namespace {

namespace stdfs = std::filesystem;

// This hint closes a view that found problems; the clean --all table is checked to lack it.
const std::string k_hint = "\n-------------------------------\nrun: kestl apply\n";

// A repository with a linked shared file, a linked file through a relative link, and one file
// in each problem state; the profile work is active.
void make_troubled_home(Sandbox& home) {
  // Seven files are stored, but profiles/home/.zshrc belongs to an inactive profile, which leaves
  // six effective files.
  make_repository(
      home,
      {"common/.bashrc", "common/.config/nvim/init.vim", "common/.dangling", "common/.missing",
       "common/.occupied", "profiles/work/.gitconfig", "profiles/home/.zshrc"},
      "\"work\"");
  home.symlink(".bashrc", home.repo() / "common/.bashrc");
  // The link target is relative and is resolved from ~/.config/nvim; it still counts as linked.
  home.symlink(".config/nvim/init.vim", "../../.dotfiles/common/.config/nvim/init.vim");
  // This target names a file absent from the repository, giving the broken state. .missing gets no
  // link at all, and .occupied gets a plain file.
  home.symlink(".dangling", home.repo() / "common/.gone");
  home.write(".occupied", "");
  home.symlink(".gitconfig", home.repo() / "profiles/work/.gitconfig");
}

TEST(Status, DefaultViewListsProblemsByStateAndFails) {
  Sandbox home;
  make_troubled_home(home);
  const RunResult r = home.kestl({"status"});
  EXPECT_EQ(r.status, 1);
  // Traced: missing and broken are errors and "not a symlink" is a warning. Each group is headed
  // by its count, and linked files are not listed.
  EXPECT_EQ(r.out, k_error + "missing link (1)\n  ~/.missing\n\n" + k_error +
                       "broken symlink (1)\n  ~/.dangling\n\n" + k_warn +
                       "not a symlink (1)\n  ~/.occupied\n" + k_hint);
  // The failure summary goes to standard error, apart from the report.
  EXPECT_EQ(r.err, "Error: Status check found problems\n");
}

TEST(Status, DefaultViewSucceedsWhenEverythingIsLinked) {
  Sandbox home;
  make_repository(home, {"common/.bashrc"});
  home.symlink(".bashrc", home.repo() / "common/.bashrc");
  const RunResult r = home.kestl({"status"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      k_ok + "All 1 files linked correctly.\n\nrun: kestl list   (to see all tracked files)\n");
  EXPECT_EQ(r.err, "");
}

TEST(Status, JsonListsEveryEffectiveFileAndWinsOverTheOtherViews) {
  Sandbox home;
  make_troubled_home(home);
  // Entries are ordered by home path, and each names its storage; the shared one is "common" here
  // but "no profile" in the table.
  const std::string json = R"([
  {
    "profile": "common",
    "filepath": "~/.bashrc",
    "status": "linked"
  },
  {
    "profile": "common",
    "filepath": "~/.config/nvim/init.vim",
    "status": "linked"
  },
  {
    "profile": "common",
    "filepath": "~/.dangling",
    "status": "broken_symlink"
  },
  {
    "profile": "work",
    "filepath": "~/.gitconfig",
    "status": "linked"
  },
  {
    "profile": "common",
    "filepath": "~/.missing",
    "status": "missing_link"
  },
  {
    "profile": "common",
    "filepath": "~/.occupied",
    "status": "not_a_symlink"
  }
]
)";
  // The second argument set adds --all and --counter, yet its output must equal plain --json.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"status", "--json"}, {"status", "--all", "--counter", "--json"}}) {
    SCOPED_TRACE(args.size());
    const RunResult r = home.kestl(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, json);
  }
}

TEST(Status, CounterAndAllTableReportProblemsAndSucceed) {
  Sandbox home;
  make_troubled_home(home);
  const RunResult counter = home.kestl({"status", "--counter", "--all"});
  EXPECT_EQ(counter.status, 0) << counter.err;
  // Six managed files: three linked, plus one of each problem state.
  EXPECT_EQ(counter.out, "Managed: 6\nLinked: 3\nMissing: 1\nBroken: 1\nNot symlink: 1\n");

  const RunResult all = home.kestl({"status", "--all"});
  EXPECT_EQ(all.status, 0) << all.err;
  // Columns are as wide as their widest entry plus two spaces, so FILEPATH takes 23 + 2 = 25
  // characters for ~/.config/nvim/init.vim.
  EXPECT_EQ(all.out,
            "PROFILE     FILEPATH                 STATUS\n"
            "no profile  ~/.bashrc                " +
                k_ok +
                "linked\n"
                "no profile  ~/.config/nvim/init.vim  " +
                k_ok +
                "linked\n"
                "no profile  ~/.dangling              " +
                k_error +
                "broken symlink\n"
                "work        ~/.gitconfig             " +
                k_ok +
                "linked\n"
                "no profile  ~/.missing               " +
                k_error +
                "missing link\n"
                "no profile  ~/.occupied              " +
                k_warn + "not a symlink\n" + k_hint);
}

TEST(Status, AllTableKeepsMinimumWidthsAndNoHintWithoutProblems) {
  Sandbox home;
  make_repository(home, {"profiles/home/.a"}, "\"home\"");
  home.symlink(".a", home.repo() / "profiles/home/.a");
  const RunResult r = home.kestl({"status", "--all"});
  EXPECT_EQ(r.status, 0) << r.err;
  // With short entries, columns fall back to the header width plus two spaces (PROFILE gives 9),
  // and no hint follows a clean table.
  EXPECT_EQ(r.out, "PROFILE  FILEPATH  STATUS\nhome     ~/.a      " + k_ok + "linked\n");
}

TEST(Status, ProfileScopeChecksAgainstTheActiveProfilesSource) {
  struct Case {
    stdfs::path link;
    std::string status;
  };
  // profile home is active and has no .gitconfig, so common/ is the expected source.
  const Case cases[] = {
      {"common/.gitconfig", "linked"},
      {"profiles/work/.gitconfig", "broken_symlink"},
  };
  // Only the link target differs between cases. --profile work chooses which files are listed, but
  // the link is judged against the source of the active profile home, so a link into profiles/work
  // is reported broken.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    Sandbox home;
    make_repository(home, {"common/.gitconfig", "common/.bashrc", "profiles/work/.gitconfig"},
                    "\"home\"");
    home.symlink(".gitconfig", home.repo() / c.link);
    const RunResult r = home.kestl({"status", "--profile", "work", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "[\n  {\n    \"profile\": \"work\",\n    \"filepath\": \"~/.gitconfig\",\n"
              "    \"status\": \"" +
                  c.status + "\"\n  }\n]\n");
  }
}

TEST(Status, EmptySelectionsAreInformation) {
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> args;
    std::string out;
  };
  // The three messages distinguish an empty repository, files only outside the active selection,
  // and a --profile name with no files.
  const Case cases[] = {
      {{}, {"status"}, k_info + "No managed files. Run `kestl add <file>` to start.\n"},
      {{"profiles/work/.gitconfig"},
       {"status"},
       k_info + "No managed files for the active profile. Use --profile to inspect another "
                "profile.\n"},
      {{"common/.bashrc"},
       {"status", "--profile", "ghost"},
       k_info + "No managed files for the specified profile.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    Sandbox home;
    make_repository(home, c.files);
    const RunResult r = home.kestl(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }

  // A missing repository is a warning rather than information, still with status 0.
  Sandbox bare;
  const RunResult r = bare.kestl({"status"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, k_warn + "Repository not initialized. Run `kestl init` first.\n");
}

TEST(Status, ABrokenProfileStoreMattersOnlyOnceThereAreFiles) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"status"}, {"status", "--profile", "work"}}) {
    SCOPED_TRACE(args.back());
    Sandbox home;
    // The unparsable profiles file causes no error while nothing is stored. Once common/.bashrc
    // exists, both the default run and the --profile run fail on it.
    home.write(home.repo() / ".kestl/profiles.json", "garbage");
    const RunResult empty = home.kestl(args);
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, k_info + "No managed files. Run `kestl add <file>` to start.\n");

    home.write(home.repo() / "common/.bashrc", "bash");
    const RunResult r = home.kestl(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Error: Failed to parse profiles file\n", 0), 0u) << r.err;
  }
}

TEST(Status, NoProfileSpellingsSelectTheSharedStorage) {
  Sandbox home;
  make_repository(home, {"common/.bashrc", "profiles/work/.bashrc"}, "\"work\"");
  // All four spellings select the shared storage: only common/.bashrc is counted, not the work
  // variant, and its home link is missing.
  for (const char* spelling : {"no-profile", "no profile", "no_profile", "common"}) {
    SCOPED_TRACE(spelling);
    const RunResult r = home.kestl({"status", "--profile", spelling, "--counter"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Managed: 1\nLinked: 0\nMissing: 1\nBroken: 0\nNot symlink: 0\n");
  }
}

TEST(Status, InvalidProfileNameFailsAsInEveryCommand) {
  Sandbox home;
  make_repository(home, {"common/.bashrc"});
  // A path separator, the parent name, a leading space and the empty string are each refused with
  // the same message.
  for (const char* name : {"work/x", "..", " work", ""}) {
    SCOPED_TRACE(name);
    const RunResult r = home.kestl({"status", "--profile", name});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: Invalid profile name '" + std::string(name) +
                         "'. Use a single name without path separators.\n");
  }
}

TEST(Status, LessSendsTheViewThroughThePagerOnATerminal) {
  Sandbox home;
  make_repository(home, {"common/.bashrc"});
  // The pager is a sed command that prefixes every line, so finding the prefix shows the output
  // went through PAGER.
  home.set_env("PAGER", "sed s/^/paged:/");
  const RunResult r = home.kestl({"status", "--less", "--counter"}, {.tty = true});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("paged:Managed: 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("paged:Not symlink: 0"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace kestl::test

// A run killed while it wrote or moved leaves its temporary names behind. They are never
// content: nothing shows or links them, and the next write there removes them.
namespace kestl::test {
namespace {

// The three leftovers are nested below common, directly in common, and at the repository root.
TEST(Status, LeftoversOfAKilledRunAreNeverShownLinkedOrKept) {
  Sandbox home;
  manage(home, {"common/.bashrc"});
  home.write(home.repo() / "common/.config/app/.kestl-move-Ab12Cd/copy", "half a copy");
  home.write(home.repo() / "common/.kestl-write-Zz9Yy8", "half a file");
  home.write(home.repo() / ".kestl-write-Qq1Ww2", "half an ignore file");

  const RunResult list = home.kestl({"list"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out.find("kestl-"), std::string::npos) << list.out;
  const RunResult status = home.kestl({"status", "--json"});
  EXPECT_EQ(status.out.find("kestl-"), std::string::npos) << status.out;
  // apply must create nothing for the leftovers, not even the .config/app parent of the move
  // directory.
  ASSERT_EQ(home.kestl({"apply"}).status, 0);
  EXPECT_FALSE(home.exists(".config/app"));
  EXPECT_FALSE(home.exists(".kestl-write-Zz9Yy8"));

  // The ignore file is written at the repository root, which clears that directory.
  ASSERT_EQ(home.kestl({"exclude", "add", "*.log"}).status, 0);
  // Only the leftover at the root is removed; the one in common/ stays because that directory was
  // not written.
  EXPECT_FALSE(home.exists(home.repo() / ".kestl-write-Qq1Ww2"));
  EXPECT_TRUE(home.exists(home.repo() / "common/.kestl-write-Zz9Yy8")) << "another directory";
}

}  // namespace
}  // namespace kestl::test
