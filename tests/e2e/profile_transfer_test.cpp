/*
 * End-to-end tests for profile mv and profile add, which move or copy files between storages, and
 * for profile migrate, all run through the kestl binary in a fresh Sandbox. setup and setup_legacy
 * build the starting repository and commit it as "setup", so an unchanged last_subject shows that
 * a command committed nothing. transfer builds the command line, and files_in lists what a storage
 * ends up holding. no-profile, no_profile and common all name the shared storage: transfer lines
 * show it as no-profile/ and commit subjects as common. default names the repository root.
 * Refusals compare tree_of of the whole repository before and after.
 */
#include <sys/stat.h>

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

// An initialised repository holding `files` (each containing its own repository path) and the
// profiles home and work, committed as "setup" and linked into HOME.
void setup(Sandbox& home, const std::vector<std::string>& files,
           const std::string& active = "null") {
  // active is inserted as JSON text, so a profile has to be passed with its quotes, as in
  // "\"work\"". The default is null.
  manage(home, files, {.profiles = home_and_work_store(active)});
}

// The regular files of the repository below `dir` (repository-relative), relative to it.
std::set<std::string> files_in(Sandbox& home, const std::string& dir) {
  // Only regular files count: symlink_status keeps links from being followed, and directories are
  // skipped.
  std::set<std::string> files;
  for (const std::string& name : tree_of(home.repo() / dir)) {
    if (stdfs::is_regular_file(stdfs::symlink_status(home.repo() / dir / name))) {
      files.insert(name);
    }
  }
  return files;
}

// `kestl profile <verb> <from> -f <files>... --to <to>`; no -f when `files` is empty.
RunResult transfer(Sandbox& home, const std::string& verb, const std::string& from,
                   const std::vector<std::string>& files, const std::string& to,
                   const RunOptions& options = {}) {
  // Each -f path goes through with_paths, so a row can write {home} for the Sandbox's HOME.
  std::vector<std::string> args{"profile", verb, from};
  for (const std::string& file : files) {
    args.insert(args.end(), {"-f", with_paths(file, home)});
  }
  args.insert(args.end(), {"--to", to});
  return home.kestl(args, options);
}

// work is active and already holds .gitconfig, so only the two shared files move. They are
// reported in path order, and the commit subject counts 2.
TEST(ProfileMv, MovesEveryManagedFileRelinksHomeTidiesUpAndCommits) {
  Sandbox home;
  setup(home, {"common/.bashrc", "common/.config/nvim/init.vim", "profiles/work/.gitconfig"},
        "\"work\"");

  const RunResult r = transfer(home, "mv", "no-profile", {}, "work");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string moved =
      "  Moved no-profile/.bashrc -> profiles/work/.bashrc\n"
      "  Moved no-profile/.config/nvim/init.vim -> profiles/work/.config/nvim/init.vim\n";
  EXPECT_EQ(r.out.substr(0, moved.size()), moved) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(files_in(home, "profiles/work"),
            (std::set<std::string>{".bashrc", ".config/nvim/init.vim", ".gitconfig"}));
  EXPECT_EQ(home.read(home.repo() / "profiles/work/.bashrc"), "common/.bashrc");
  // The emptied directories go, the storage root itself stays.
  EXPECT_FALSE(home.exists(home.repo() / "common/.config"));
  EXPECT_TRUE(home.exists(home.repo() / "common"));
  // work is active, so HOME now uses the moved variants.
  EXPECT_EQ(home.link_target(".bashrc"), home.repo() / "profiles/work/.bashrc");
  EXPECT_EQ(home.link_target(".config/nvim/init.vim"),
            home.repo() / "profiles/work/.config/nvim/init.vim");
  EXPECT_EQ(last_subject(home), "kestl: profile mv common -> work (2)\n");
  // A clean status shows that both the removals and the additions went into the commit.
  EXPECT_EQ(repo_git(home, {"status", "--porcelain"}).out, "");
}

// Moving work's only file out removes profiles/work entirely. Moving it back leaves common
// standing.
TEST(ProfileMv, RemovesTheEmptiedProfileDirectoryButNeverTheSharedOne) {
  Sandbox home;
  setup(home, {"profiles/work/.vimrc"});
  const RunResult to_common = transfer(home, "mv", "work", {}, "no_profile");
  ASSERT_EQ(to_common.status, 0) << to_common.err;
  EXPECT_FALSE(home.exists(home.repo() / "profiles/work"));
  EXPECT_EQ(home.read(home.repo() / "common/.vimrc"), "profiles/work/.vimrc");
  // No profile is active: the shared variant is now linked.
  EXPECT_EQ(home.link_target(".vimrc"), home.repo() / "common/.vimrc");
  EXPECT_EQ(last_subject(home), "kestl: profile mv work -> common (1)\n");

  const RunResult back = transfer(home, "mv", "common", {}, "work");
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_TRUE(home.exists(home.repo() / "common"));
  EXPECT_EQ(home.read(home.repo() / "profiles/work/.vimrc"), "profiles/work/.vimrc");
}

// add copies only what home lacks, so .bashrc is skipped and home's copy keeps its own content.
// The copied tool keeps mode 0750, and work still holds both files. The count in the subject is
// the number copied, not the number considered.
TEST(ProfileAdd, CopiesWhatTheDestinationLacksWithItsModeAndLeavesTheSourceAlone) {
  Sandbox home;
  setup(home, {"profiles/work/.bashrc", "profiles/work/bin/tool", "profiles/home/.bashrc"});
  // The mode is checked on the copy, so the source must have an unusual one.
  ASSERT_EQ(::chmod((home.repo() / "profiles/work/bin/tool").c_str(), 0750), 0);

  const RunResult r = transfer(home, "add", "work", {}, "home");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string lines =
      "  Skipped: .bashrc (destination already exists)\n"
      "  Added profiles/work/bin/tool -> profiles/home/bin/tool\n";
  EXPECT_EQ(r.out.substr(0, lines.size()), lines) << r.out;
  EXPECT_EQ(home.read(home.repo() / "profiles/home/.bashrc"), "profiles/home/.bashrc");
  EXPECT_EQ(home.read(home.repo() / "profiles/home/bin/tool"), "profiles/work/bin/tool");
  EXPECT_EQ(stdfs::status(home.repo() / "profiles/home/bin/tool").permissions(),
            stdfs::perms(0750));
  EXPECT_EQ(files_in(home, "profiles/work"), (std::set<std::string>{".bashrc", "bin/tool"}));
  EXPECT_EQ(last_subject(home), "kestl: profile add work -> home (1)\n");
}

// Every form names the same HOME-relative file. Storage prefixes are stripped, relative paths
// resolve against a cwd inside HOME, directories expand to the regular files below them in path
// order, and repeats are dropped while typed order is kept.
TEST(ProfileAdd, SelectsFilesFromEveryFormOfPath) {
  struct Case {
    std::vector<std::string> files;
    stdfs::path cwd;
    std::vector<std::string> added;  // in the order reported
  };
  // Row ".bashrc" with cwd .config still selects ~/.bashrc. In the last row, ~/.bashrc repeats
  // .bashrc, and .config adds only the nvim files, since git/config is already listed.
  const Case cases[] = {
      {{".bashrc"}, "", {".bashrc"}},
      {{"~/.bashrc"}, "", {".bashrc"}},
      {{"$HOME/.bashrc"}, "", {".bashrc"}},
      {{"{home}/.bashrc"}, "", {".bashrc"}},
      {{"profiles/work/.bashrc"}, "", {".bashrc"}},
      // The storage prefix is dropped whichever storage it names.
      {{"common/.bashrc"}, "", {".bashrc"}},
      {{"no-profile/.bashrc"}, "", {".bashrc"}},
      {{"no profile/.bashrc"}, "", {".bashrc"}},
      // Relative to a current directory in HOME, also where HOME has nothing at that path.
      {{"nvim/init.vim"}, ".config", {".config/nvim/init.vim"}},
      {{"./git/config"}, ".config", {".config/git/config"}},
      {{".bashrc"}, ".config", {".bashrc"}},
      // Directories stand for every regular file below them, in path order.
      {{"~/.config/nvim"}, "", {".config/nvim/init.vim", ".config/nvim/lua/plug.lua"}},
      {{"nvim"}, ".config", {".config/nvim/init.vim", ".config/nvim/lua/plug.lua"}},
      {{"profiles/work"},
       "",
       {".bashrc", ".config/git/config", ".config/nvim/init.vim", ".config/nvim/lua/plug.lua"}},
      // Typed order, each file once.
      {{".config/git/config", ".bashrc", "~/.bashrc", ".config"},
       "",
       {".config/git/config", ".bashrc", ".config/nvim/init.vim", ".config/nvim/lua/plug.lua"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.front() + " in ~/" + c.cwd.string());
    // Only common/.config/shared is linked into HOME, which makes ~/.config a real directory to
    // run from while nvim and git under it are missing.
    Sandbox home;
    // work is not active, so its files have no links in HOME; ~/.config exists through the
    // shared file linked there.
    setup(home, {"profiles/work/.bashrc", "profiles/work/.config/git/config",
                 "profiles/work/.config/nvim/init.vim", "profiles/work/.config/nvim/lua/plug.lua",
                 "common/.config/shared"});
    const RunResult r = transfer(home, "add", "work", c.files, "home", {.cwd = c.cwd});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string lines;
    for (const std::string& rel : c.added) {
      lines += "  Added profiles/work/" + rel + " -> profiles/home/" + rel + "\n";
    }
    EXPECT_EQ(r.out.substr(0, lines.size()), lines) << r.out;
    EXPECT_EQ(files_in(home, "profiles/home"),
              std::set<std::string>(c.added.begin(), c.added.end()));
    EXPECT_EQ(last_subject(home),
              "kestl: profile add work -> home (" + std::to_string(c.added.size()) + ")\n");
  }
}

// A file that is missing or already present at the destination is skipped with a reason. When
// nothing is left to move, the command still exits 0, prints "Nothing to do." and makes no commit.
TEST(ProfileMv, SkipsWhatItCannotMoveWithoutLosingAFile) {
  struct Case {
    std::vector<std::string> files;
    std::string out;
  };
  const Case cases[] = {
      {{".bashrc"}, "  Skipped: .bashrc (destination already exists)\nNothing to do.\n"},
      {{".missing", "~/.bashrc"},
       "  Skipped: .missing (file not found)\n"
       "  Skipped: .bashrc (destination already exists)\n"
       "Nothing to do.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.front());
    Sandbox home;
    setup(home, {"common/.bashrc", "profiles/work/.bashrc"});
    const RunResult r = transfer(home, "mv", "no-profile", c.files, "work");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(home.read(home.repo() / "common/.bashrc"), "common/.bashrc");
    EXPECT_EQ(home.read(home.repo() / "profiles/work/.bashrc"), "profiles/work/.bashrc");
    EXPECT_EQ(last_subject(home), "setup\n");
  }
}

// Each refusal exits 1 with nothing on stdout and leaves the repository tree as it was. With ghost
// as source and phantom as destination, only the source is reported.
TEST(ProfileTransfer, RefusesBadNamesAndPathsBeforeChangingAnything) {
  struct Case {
    std::string verb;
    std::string from;
    std::vector<std::string> files;
    std::string to;
    std::string err;
  };
  const Case cases[] = {
      {"mv", "ghost", {}, "work", "Error: Profile 'ghost' not found.\n"},
      {"add", "work", {}, "ghost", "Error: Profile 'ghost' not found.\n"},
      {"mv", "ghost", {}, "phantom", "Error: Profile 'ghost' not found.\n"},
      {"add",
       "work",
       {},
       "a/b",
       "Error: Invalid profile name 'a/b'. Use a single name without path separators.\n"},
      {"mv",
       " work",
       {},
       "home",
       "Error: Invalid profile name ' work'. Use a single name without path separators.\n"},
      // Read as it stands, a path outside HOME would reach past the storages.
      {"mv", "work", {"/etc/hosts"}, "home", "Error: Path is not inside HOME: /etc/hosts\n"},
      {"mv", "work", {".bashrc", "../../x"}, "home", "Error: Path is not inside HOME: ../../x\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verb + " " + c.from + " --to " + c.to);
    Sandbox home;
    setup(home, {"profiles/work/.bashrc"});
    const std::set<std::string> before = tree_of(home.repo());
    const RunResult r = transfer(home, c.verb, c.from, c.files, c.to);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(tree_of(home.repo()), before);
  }
}

// no-profile and common name one storage, and work to work is trivially the same. Both runs
// succeed as no-ops, and the history keeps "setup".
TEST(ProfileTransfer, SameStorageUnderAnyNameIsANoOp) {
  Sandbox home;
  setup(home, {"common/.bashrc"});
  const std::pair<std::string, std::string> pairs[] = {{"no-profile", "common"}, {"work", "work"}};
  for (const auto& [from, to] : pairs) {
    const RunResult r = transfer(home, "mv", from, {}, to);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Source and destination are the same.\n");
  }
  EXPECT_EQ(last_subject(home), "setup\n");
}

// default takes only legacy files at the repository root, here .vimrc. The .kestl store, common
// and profiles/home stay where they are, and .kestl names nothing movable, so that row has nothing
// to do.
TEST(ProfileMv, TakesOnlyLegacyFilesFromTheRepositoryRoot) {
  struct Case {
    std::vector<std::string> files;
  };
  // Without -f, and with a path that stands for the whole root.
  const Case cases[] = {{{}}, {{"profiles/x"}}, {{".kestl"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.empty() ? "all" : c.files.front());
    Sandbox home;
    setup(home, {".vimrc", "common/.bashrc", "profiles/home/.zshrc"});
    const RunResult r = transfer(home, "mv", "default", c.files, "work");
    ASSERT_EQ(r.status, 0) << r.err;
    // The .kestl row stops here, since nothing changes that the checks below could look at.
    if (c.files == std::vector<std::string>{".kestl"}) {
      EXPECT_EQ(r.out, "Nothing to do.\n");
      continue;
    }
    const std::string moved = "  Moved .vimrc -> profiles/work/.vimrc\n";
    EXPECT_EQ(r.out.substr(0, moved.size()), moved) << r.out;
    EXPECT_EQ(files_in(home, "profiles/work"), (std::set<std::string>{".vimrc"}));
    EXPECT_TRUE(home.exists(home.repo() / ".kestl/profiles.json"));
    EXPECT_EQ(home.read(home.repo() / "common/.bashrc"), "common/.bashrc");
    EXPECT_EQ(repo_git(home, {"status", "--porcelain"}).out, "");
    EXPECT_EQ(last_subject(home), "kestl: profile mv default -> work (1)\n");
  }
}

// Runs share one Sandbox and build on each other: the .bashrc added to home here makes the last
// command skip it.
TEST(ProfileTransfer, StylesItsLabelsWhereStylingIsOn) {
  Sandbox home;
  setup(home, {"common/.bashrc", "profiles/work/.vimrc"});
  home.set_env("CLICOLOR_FORCE", "1");
  const std::string reset = "\x1b[0m";

  const RunResult added = transfer(home, "add", "common", {".bashrc", ".nope"}, "home");
  ASSERT_EQ(added.status, 0) << added.err;
  // The Added label is styled. The Skipped line in the same output is not, because .nope is not
  // found.
  const std::string lines = "  \x1b[32mAdded" + reset +
                            " no-profile/.bashrc -> profiles/home/.bashrc\n"
                            "  Skipped: .nope (file not found)\n";
  EXPECT_EQ(added.out.substr(0, lines.size()), lines) << added.out;

  const RunResult moved = transfer(home, "mv", "work", {}, "home");
  ASSERT_EQ(moved.status, 0) << moved.err;
  const std::string moved_line =
      "  \x1b[36mMoved" + reset + " profiles/work/.vimrc -> profiles/home/.vimrc\n";
  EXPECT_EQ(moved.out.substr(0, moved_line.size()), moved_line) << moved.out;

  // The same-storage notice and "Nothing to do." come out dimmed as whole lines.
  EXPECT_EQ(transfer(home, "mv", "home", {}, "home").out,
            "\x1b[2mSource and destination are the same." + reset + "\n");
  EXPECT_EQ(
      transfer(home, "mv", "common", {".bashrc"}, "home").out,
      "  Skipped: .bashrc (destination already exists)\n\x1b[2mNothing to do." + reset + "\n");
}

// The repository for migrate: an initialised one holding `files`, committed as "setup".
void setup_legacy(Sandbox& home, const std::vector<std::string>& files) {
  // Files are written straight into the repository instead of going through manage, so nothing is
  // linked into HOME and only init writes kestl's own files.
  ASSERT_EQ(home.kestl({"init"}).status, 0);
  for (const std::string& file : files) {
    home.write(home.repo() / file, file);
  }
  // Committing everything as "setup" gives a clean baseline, so a later dry run can be checked by
  // its subject and tree.
  ASSERT_EQ(repo_git(home, {"add", "-A"}).status, 0);
  ASSERT_EQ(repo_git(home, {"commit", "-qm", "setup"}).status, 0);
}

// migrate moves root files and files under profiles/common into common. The repository's own
// entries (.kestl, .gitignore, .kestlignore, .github) and other profiles stay put. Root files are
// reported before old shared ones, and profiles/common is removed once it is empty.
TEST(ProfileMigrate, MovesRootAndOldSharedFilesIntoCommonAndCommits) {
  Sandbox home;
  setup_legacy(home,
               {".vimrc", ".kestl/profiles.json", ".gitignore", ".kestlignore", ".github/workflow",
                "profiles/work/.bashrc", "profiles/common/.config/git/config"});

  const RunResult r = home.kestl({"profile", "migrate"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "  Migrated: .vimrc -> common/.vimrc\n"
            "  Migrated: profiles/common/.config/git/config -> common/.config/git/config\n"
            "\n"
            "Migrated: 2 file(s) migrated to common/\n");
  EXPECT_EQ(files_in(home, "common"), (std::set<std::string>{".vimrc", ".config/git/config"}));
  EXPECT_EQ(home.read(home.repo() / "common/.config/git/config"),
            "profiles/common/.config/git/config");
  EXPECT_FALSE(home.exists(home.repo() / "profiles/common"));
  // The repository's own entries stay where they are.
  for (const char* kept : {".kestl/profiles.json", ".gitignore", ".kestlignore", ".github/workflow",
                           "profiles/work/.bashrc"}) {
    EXPECT_EQ(home.read(home.repo() / kept), kept);
  }
  EXPECT_EQ(last_subject(home), "kestl: migrate 2 file(s) to common/\n");

  // A second run finds nothing left and succeeds.
  const RunResult again = home.kestl({"profile", "migrate"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "Nothing to migrate.\n");
}

TEST(ProfileMigrate, DryRunForetellsTheRealRunAndChangesNothing) {
  struct Case {
    std::vector<std::string> files;
    std::string dry_out;
    std::string real_out;
  };
  // Row two: the root's .config moves as one directory line yet is counted as 1 file. Its init.vim
  // then blocks the old shared copy, so the dry run has to foresee a conflict that its own planned
  // move creates.
  const Case cases[] = {
      {{".bashrc", "common/.bashrc"},
       "  Skipped: .bashrc (already in common/)\nNothing to migrate.\n",
       "  Skipped: .bashrc (already in common/)\nNothing to migrate.\n"},
      // Once the root's .config is in common/, the old shared copy of the same file is taken.
      {{".config/nvim/init.vim", "profiles/common/.config/nvim/init.vim"},
       "  Would migrate: .config -> common/.config\n"
       "  Skipped: profiles/common/.config/nvim/init.vim (already in common/)\n" +
           k_warn +
           "1 file(s) left in profiles/common/ because common/ already has them\n"
           "\n"
           "Would migrate: 1 file(s) would be moved to common/ (dry run)\n",
       "  Migrated: .config -> common/.config\n"
       "  Skipped: profiles/common/.config/nvim/init.vim (already in common/)\n" +
           k_warn +
           "1 file(s) left in profiles/common/ because common/ already has them\n"
           "\n"
           "Migrated: 1 file(s) migrated to common/\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.front());
    Sandbox home;
    setup_legacy(home, c.files);
    // The tree is taken before the dry run so that any write it makes shows up.
    const std::set<std::string> before = tree_of(home.repo());

    const RunResult dry = home.kestl({"profile", "migrate", "--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, c.dry_out);
    EXPECT_EQ(tree_of(home.repo()), before);
    EXPECT_EQ(last_subject(home), "setup\n");

    // Run after the dry run in the same Sandbox, so its output must match what the dry run
    // foretold.
    const RunResult real = home.kestl({"profile", "migrate"});
    ASSERT_EQ(real.status, 0) << real.err;
    EXPECT_EQ(real.out, c.real_out);
  }
}

TEST(ProfileMigrate, KeepsOldSharedFilesAndLinksItDoesNotMove) {
  Sandbox home;
  setup_legacy(home, {"common/.bashrc", "profiles/common/.bashrc", "profiles/common/.vimrc",
                      "profiles/common/.config/a", "common/.config/a"});
  // A symlink in the old shared storage is neither moved nor rewritten; it keeps its relative
  // target.
  home.symlink(home.repo() / "profiles/common/.config/link", "../.vimrc");

  const RunResult r = home.kestl({"profile", "migrate"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Skips come in path order among the moves. Conflicts and links each get their own warning with
  // a count.
  EXPECT_EQ(r.out,
            "  Skipped: profiles/common/.bashrc (already in common/)\n"
            "  Skipped: profiles/common/.config/a (already in common/)\n"
            "  Migrated: profiles/common/.vimrc -> common/.vimrc\n" +
                k_warn + "2 file(s) left in profiles/common/ because common/ already has them\n" +
                k_warn +
                "1 link(s) or special file(s) left in profiles/common/, which migrate does not "
                "move\n"
                "\n"
                "Migrated: 1 file(s) migrated to common/\n");
  EXPECT_EQ(home.read(home.repo() / "profiles/common/.bashrc"), "profiles/common/.bashrc");
  EXPECT_EQ(home.read(home.repo() / "profiles/common/.config/a"), "profiles/common/.config/a");
  EXPECT_EQ(home.link_target(home.repo() / "profiles/common/.config/link"), "../.vimrc");
  EXPECT_EQ(home.read(home.repo() / "common/.bashrc"), "common/.bashrc");
  EXPECT_EQ(home.read(home.repo() / "common/.vimrc"), "profiles/common/.vimrc");
}

TEST(ProfileMigrate, RemovesOldSharedDirectoriesLeftEmpty) {
  Sandbox home;
  setup_legacy(home, {"profiles/common/.config/nvim/init.vim"});
  // A directory holding only an empty directory counts as empty and is removed along with the
  // rest.
  home.mkdir(home.repo() / "profiles/common/.cache/empty");
  const RunResult r = home.kestl({"profile", "migrate"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(home.exists(home.repo() / "profiles/common"));
  // Only the old shared storage goes; profiles itself stays.
  EXPECT_TRUE(home.exists(home.repo() / "profiles"));
  EXPECT_EQ(home.read(home.repo() / "common/.config/nvim/init.vim"),
            "profiles/common/.config/nvim/init.vim");
}

TEST(ProfileMigrate, StylesItsLabelsWhereStylingIsOn) {
  Sandbox home;
  setup_legacy(home, {".vimrc", ".bashrc", "common/.bashrc"});
  home.set_env("CLICOLOR_FORCE", "1");
  const std::string reset = "\x1b[0m";
  // The Skipped label is dimmed here, unlike the Skipped lines of the transfer commands.
  const std::string skipped = "  \x1b[2mSkipped:" + reset + " .bashrc (already in common/)\n";
  const std::string vimrc = " .vimrc -> common/.vimrc\n";

  const RunResult dry = home.kestl({"profile", "migrate", "--dry-run"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.out.find(skipped), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("  \x1b[36mWould migrate:" + reset + vimrc), std::string::npos);
  EXPECT_NE(dry.out.find("\n\n\x1b[36mWould migrate:" + reset +
                         " 1 file(s) would be moved to common/ (dry run)\n"),
            std::string::npos)
      << dry.out;

  const RunResult real = home.kestl({"profile", "migrate"});
  ASSERT_EQ(real.status, 0) << real.err;
  EXPECT_NE(real.out.find("  \x1b[32mMigrated:" + reset + vimrc), std::string::npos);
  // The final Migrated label is wrapped twice, so two resets follow it.
  EXPECT_NE(real.out.find("\n\n\x1b[32m\x1b[1mMigrated:" + reset + reset +
                          " 1 file(s) migrated to common/\n"),
            std::string::npos)
      << real.out;
  // Root entries come in listing order.
  const std::string again = home.kestl({"profile", "migrate"}).out;
  EXPECT_NE(again.find(skipped), std::string::npos) << again;
  EXPECT_TRUE(again.ends_with("\n\x1b[2mNothing to migrate." + reset + "\n")) << again;
}

}  // namespace
}  // namespace kestl::test
