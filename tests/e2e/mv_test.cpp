/*
 * Exercises the mv command end to end: renaming a managed file moves its source within the storage
 * it belongs to, relinks it from HOME and commits the change. Each test builds a committed
 * repository with manage and the work profile active, runs kestl in a sandbox, and checks output,
 * repository files, HOME links and the last commit subject. state_of combines HOME's state with
 * the commit history, so refusals, dry runs and a rolled-back failure can be shown to leave both
 * untouched.
 */
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/repository.hpp"
#include "support/sandbox.hpp"
#include "support/symbols.hpp"

namespace kestl::test {
namespace {

namespace stdfs = std::filesystem;

// Every effective file linked from HOME, with the profile work active, all committed.
const Managed k_work_active{.profiles = R"({"active": "work", "profiles": {"work": {}}})"};

// Everything a refused or dry move must leave as it was: HOME and the repository's history.
std::set<std::string> state_of(Sandbox& home) {
  std::set<std::string> state = home_state(home);
  // Adding the commit subjects makes a run that only committed differ from the snapshot, even if
  // the files look the same.
  state.insert("commits: " + commit_subjects(home));
  return state;
}

TEST(Mv, RenamesInPlaceMovingSourceLinkAndCommit) {
  Sandbox home;
  manage(home, {"common/.bashrc"}, k_work_active);
  const RunResult r = home.kestl({"mv", ".bashrc", ".bashrc_backup"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The first empty line is the quiet relink's.
  EXPECT_EQ(r.out,
            "\n\n"
            "ACTION   TARGET   \n"
            "Moved    .bashrc \u2192 .bashrc_backup\n"
            "\n" +
                k_info + "1 file moved\n");
  EXPECT_EQ(r.err, "");
  // The moved file still holds its old repository path as content, so it was renamed rather than
  // recreated.
  EXPECT_EQ(home.read(home.repo() / "common/.bashrc_backup"), "common/.bashrc");
  EXPECT_FALSE(home.exists(home.repo() / "common/.bashrc"));
  EXPECT_EQ(home.link_target(".bashrc_backup"), home.repo() / "common/.bashrc_backup");
  EXPECT_FALSE(home.exists(".bashrc"));
  EXPECT_EQ(last_subject(home), "kestl: mv .bashrc .bashrc_backup\n");
}

// The destination can be a bare name in the source's directory, a ~ or $HOME path, a path relative
// to the working directory, or an absolute path inside HOME.
TEST(Mv, ReadsTheDestinationAsAPathOrAsANameInTheSameDirectory) {
  struct Case {
    std::string source;
    std::string dest;
    stdfs::path cwd;
    std::string new_rel;
  };
  const Case cases[] = {
      {".config/nvim/init.vim", "vimrc", "", ".config/nvim/vimrc"},
      {"~/.config/nvim/init.vim", "~/.vim/vimrc", "", ".vim/vimrc"},
      {"$HOME/.config/nvim/init.vim", "$HOME/.config/vim/init.vim", "", ".config/vim/init.vim"},
      {"nvim/init.vim", "vim/init.vim", ".config", ".config/vim/init.vim"},
      {".config/nvim/init.vim", "{home}/.vimrc", "", ".vimrc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source + " to " + c.dest);
    Sandbox home;
    manage(home, {"profiles/work/.config/nvim/init.vim"}, k_work_active);
    const std::string& new_rel = c.new_rel;
    // with_paths replaces the {home} placeholder with the sandbox's HOME before the run.
    const RunResult r = home.kestl({"mv", c.source, with_paths(c.dest, home)}, {.cwd = c.cwd});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(".config/nvim/init.vim \u2192 " + new_rel), std::string::npos) << r.out;
    // The file stays in its storage and the emptied directories there go.
    const stdfs::path new_source = home.repo() / "profiles/work" / new_rel;
    EXPECT_EQ(home.read(new_source), "profiles/work/.config/nvim/init.vim");
    EXPECT_EQ(home.link_target(new_rel), new_source);
    EXPECT_FALSE(home.exists(".config/nvim/init.vim"));
    // Emptied directories in the storage are removed. For a destination of .vim/vimrc, both
    // profiles/work/.config and its nvim child go; for .config/vim/init.vim, only nvim goes.
    EXPECT_EQ(home.exists(home.repo() / "profiles/work/.config"), new_rel.starts_with(".config/"));
    EXPECT_EQ(home.exists(home.repo() / "profiles/work/.config/nvim"),
              new_rel == ".config/nvim/vimrc");
    EXPECT_EQ(last_subject(home), "kestl: mv .config/nvim/init.vim " + new_rel + "\n");
  }
}

TEST(Mv, KeepsTheFileInTheStorageItCameFrom) {
  struct Case {
    std::string stored;  // repository-relative
    std::string source;
    std::string moved;  // repository-relative
    bool linked;
  };
  // profiles/common is a profile named common, not the shared storage, and .vimrc lives at the
  // repository root. Each stays where it was.
  const Case cases[] = {
      {"profiles/common/.inputrc", ".inputrc", "profiles/common/.inputrc2", true},
      {".vimrc", ".vimrc", ".vimrc2", true},
      // Not effective while work is active: moved, and still not linked.
      {"profiles/laptop/.gitconfig", "profiles/laptop/.gitconfig", "profiles/laptop/.gitconfig2",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    Sandbox home;
    manage(home, {c.stored}, k_work_active);
    // Passing only the file name keeps the move in the same directory of the same storage.
    const std::string new_name = stdfs::path(c.moved).filename().string();
    const RunResult r = home.kestl({"mv", c.source, new_name});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(home.read(home.repo() / c.moved), c.stored);
    EXPECT_FALSE(home.exists(home.repo() / c.stored));
    EXPECT_EQ(home.is_symlink(new_name), c.linked);
    if (c.linked) {
      EXPECT_EQ(home.link_target(new_name), home.repo() / c.moved);
    }
  }
}

TEST(Mv, RefusesBeforeChangingAnything) {
  struct Case {
    std::vector<std::string> args;
    std::string err;  // after "Error: "; {home} and {repo} stand for the sandbox's paths
  };
  // The refusals cover a plain HOME file, a symlink to something outside the repository, another
  // managed file, the same path, paths outside HOME, a path in the repository, a directory and an
  // unmanaged source. The ".." case resolves to the sandbox root.
  const Case cases[] = {
      {{".zshrc", ".notes"},
       "Destination already exists in HOME and is not managed by Kestl: {home}/.notes"},
      {{".zshrc", ".elsewhere"},
       "Destination already exists in HOME and is not managed by Kestl: {home}/.elsewhere"},
      {{".zshrc", ".profile"}, "Destination already exists in repo: {repo}/common/.profile"},
      {{".zshrc", "~/.zshrc"}, "Source and destination are the same: .zshrc"},
      {{".zshrc", ".."},
       "Destination must be inside your HOME directory.\nHOME: {home}\nDEST: {root}"},
      {{".zshrc", "{root}/.zshrc"},
       "Destination must be inside your HOME directory.\nHOME: {home}\nDEST: {root}/.zshrc"},
      {{".zshrc", "~/../.zshrc"},
       "Destination must be inside your HOME directory.\nHOME: {home}\nDEST: {root}/.zshrc"},
      {{".zshrc", "~/.dotfiles/common/.zshrc2"},
       "Cannot move to a path inside the repository: {repo}/common/.zshrc2"},
      {{"~/.config/nvim", "vim"}, "Cannot move directory target: ~/.config/nvim"},
      {{".nothing", ".something"}, "Target is not managed: .nothing"},
  };
  // One sandbox serves every case because each run must leave it exactly as before.
  Sandbox home;
  manage(home, {"common/.zshrc", "common/.profile", "common/.config/nvim/init.vim"}, k_work_active);
  home.write(".notes", "mine");
  home.symlink(".elsewhere", home.path(".notes"));
  const std::set<std::string> before = state_of(home);
  for (const auto& c : cases) {
    // A dry run must refuse in the same way, with the same message.
    for (const bool dry_run : {false, true}) {
      SCOPED_TRACE(c.args.front() + " to " + c.args.back() + (dry_run ? " (dry run)" : ""));
      std::vector<std::string> args{"mv", c.args.front(), with_paths(c.args.back(), home)};
      if (dry_run) {
        args.push_back("--dry-run");
      }
      const RunResult r = home.kestl(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "Error: " + with_paths(c.err, home) + "\n");
      EXPECT_EQ(state_of(home), before);
    }
  }
}

// A dry run prints the planned move under a "Would move" label, which widens the ACTION column,
// and prefixes the summary with [dry-run].
TEST(Mv, DryRunReportsTheMoveAndChangesNothing) {
  Sandbox home;
  manage(home, {"common/.bashrc"}, k_work_active);
  const std::set<std::string> before = state_of(home);
  const RunResult r = home.kestl({"mv", ".bashrc", "~/.config/bash/bashrc", "--dry-run"});
  ASSERT_EQ(r.status, 0) << r.err;
  // As in the real run, the first empty line is the quiet relink's.
  EXPECT_EQ(r.out,
            "\n\n"
            "ACTION       TARGET       \n"
            "Would move   .bashrc \u2192 .config/bash/bashrc\n"
            "\n" +
                k_info + "[dry-run] 1 file moved\n");
  EXPECT_EQ(state_of(home), before);

  // With --quiet, a dry run prints only the relink's two newlines and still changes nothing.
  const RunResult quiet = home.kestl({"mv", ".bashrc", ".bash", "--dry-run", "--quiet"});
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "\n\n");
  EXPECT_EQ(state_of(home), before);
}

TEST(Mv, QuietMoveStillMovesAndCommits) {
  Sandbox home;
  manage(home, {"common/.bashrc"}, k_work_active);
  const RunResult r = home.kestl({"mv", ".bashrc", ".bash", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\n\n");
  EXPECT_EQ(home.link_target(".bash"), home.repo() / "common/.bash");
  EXPECT_EQ(last_subject(home), "kestl: mv .bashrc .bash\n");
}

// The file is linked again under its old name when linking the new one fails, and the directory
// made for the new link is removed.
TEST(Mv, AFailureHalfWayLeavesTheFileLinked) {
  // ~/.cache is a plain file, so nothing can be linked below it.
  Sandbox home;
  manage(home, {"common/.bashrc"}, k_work_active);
  home.write(".cache", "not a directory");
  const std::set<std::string> before = state_of(home);
  const RunResult r = home.kestl({"mv", ".bashrc", "~/.cache/bashrc"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
            "Error: Failed to link " + home.path(".cache/bashrc").string());
  // The source is back under its old, working link; the directory made for it is gone again.
  EXPECT_EQ(state_of(home), before);
  EXPECT_EQ(home.read(".bashrc"), "common/.bashrc");

  // Relinking everything afterwards fails on another file, once this one is moved and linked.
  home.write(home.repo() / "common/.cache/other", "other");
  const RunResult late = home.kestl({"mv", ".bashrc", ".bash"});
  EXPECT_EQ(late.status, 1);
  EXPECT_NE(late.err, "");
  // The finished move is kept even though the command exits 1.
  EXPECT_EQ(home.read(".bash"), "common/.bashrc");
  EXPECT_EQ(home.link_target(".bash"), home.repo() / "common/.bash");
  EXPECT_FALSE(home.exists(".bashrc"));
}

TEST(Mv, AsksForWhatTheCommandLineLeavesOut) {
  Sandbox home;
  manage(home, {"common/.bashrc", "common/.profile"}, k_work_active);
  // With a terminal, a missing destination is prompted for, and the carriage return submits the
  // typed name.
  const RunResult named = home.kestl({"mv", ".profile"}, {.stdin_text = ".prof\r", .tty = true});
  ASSERT_EQ(named.status, 0) << named.out;
  EXPECT_NE(named.out.find("New (path | name): .prof"), std::string::npos) << named.out;
  EXPECT_EQ(home.link_target(".prof"), home.repo() / "common/.prof");

  // The first entry of the list, then the new name.
  const RunResult picked = home.kestl({"mv"}, {.stdin_text = "\r.bash\r", .tty = true});
  ASSERT_EQ(picked.status, 0) << picked.out;
  EXPECT_NE(picked.out.find("Select a file"), std::string::npos) << picked.out;
  EXPECT_NE(picked.out.find("1 file moved"), std::string::npos) << picked.out;
  EXPECT_EQ(home.link_target(".bash"), home.repo() / "common/.bash");
  EXPECT_FALSE(home.exists(".bashrc"));
}

}  // namespace
}  // namespace kestl::test
