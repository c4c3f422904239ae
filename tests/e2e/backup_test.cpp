/*
 * End-to-end tests of the backup command, each run in its own Sandbox HOME: a test builds a
 * repository with the support helpers, runs kestl backup and checks the printed line, the
 * archive's mode and contents, where --output values put the archive, and the error text for each
 * failing step. The helpers derive expected values: today gives the date in the archive's default
 * name, created_line gives the exact success line, and stand_in_tar swaps a scripted tar onto the
 * sandbox's PATH so tar's exit code or signal can be chosen.
 */
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/repository.hpp"
#include "support/sandbox.hpp"

namespace kestl::test {
namespace {

namespace stdfs = std::filesystem;

// Today's date as the sandbox's programs see it, YYYY-MM-DD.
std::string today(Sandbox& home) {
  const RunResult date = home.run({"date", "+%Y-%m-%d"});
  // Keeps only the text before the first newline; if there is none, find returns npos and substr
  // keeps the whole output.
  return date.out.substr(0, date.out.find('\n'));
}

// The line backup prints for an archive at `path` (colour off: output is not a terminal).
std::string created_line(const stdfs::path& path) {
  // Below 1024 bytes the size shows as "N B", e.g. 512 gives "512 B"; from 1024 up it shows in KB
  // with one decimal, so 1024 gives "1.0 KB" and 1536 gives "1.5 KB". There is no larger unit.
  const auto size = stdfs::file_size(path);
  std::string shown = std::to_string(size) + " B";
  if (size >= 1024) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f KB", static_cast<double>(size) / 1024);
    shown = text.data();
  }
  return "Backup created: " + path.string() + " (" + shown + ")\n";
}

// Puts a tar first on the sandbox's PATH that runs `body` (a shell script) instead.
void stand_in_tar(Sandbox& home, const std::string& body) {
  // The directory lies under the sandbox root, outside HOME, so the script never shows up in the
  // archived tree.
  const stdfs::path bin = home.root() / "bin";
  home.write(bin / "tar", "#!/bin/sh\n" + body + "\n");
  // A failing ASSERT here returns only from this helper, not from the calling test.
  ASSERT_EQ(::chmod((bin / "tar").c_str(), 0755), 0);
  // Prepending makes this tar shadow the real one; at() throws if the environment has no PATH.
  home.set_env("PATH", bin.string() + ":" + home.env().at("PATH"));
}

TEST(Backup, ArchiveOfTodayHoldsTheRepositoryUnderItsNameReadableByTheUserAlone) {
  Sandbox home;
  manage(home, {"common/.bashrc", "profiles/work/.gitconfig", "common/.config/nvim/init.vim"});
  // A plain copy kept out of git, as a secret before encryption is.
  home.write(home.repo() / "common/.ssh/id_ed25519", "private key");
  const std::string date = today(home);
  // The usual umask, which alone would leave the archive readable by everyone.
  const mode_t saved = ::umask(022);
  const RunResult r = home.kestl({"backup"});
  ::umask(saved);
  ASSERT_EQ(r.status, 0) << r.err;
  const stdfs::path archive = home.path(".dotfiles-backup-" + date + ".tar.gz");
  ASSERT_TRUE(home.exists(archive)) << r.out;
  EXPECT_EQ(r.out, created_line(archive));
  EXPECT_EQ(r.err, "");
  struct stat st {};
  ASSERT_EQ(::stat(archive.c_str(), &st), 0);
  // A mode of exactly 0600 under umask 022 shows that backup restricts the archive's permissions
  // itself rather than relying on the umask.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const stdfs::path extracted = home.root() / "extracted";
  home.mkdir(extracted);
  // Extraction uses the real tar, so the check does not depend on kestl reading its own archive.
  ASSERT_EQ(home.run({"tar", "-xzf", archive.string(), "-C", extracted.string()}).status, 0);
  std::set<std::string> top;
  for (const auto& entry : stdfs::directory_iterator(extracted)) {
    top.insert(entry.path().filename().string());
  }
  // Only one top-level entry means the repository is wrapped under its directory name and not
  // spread across the extraction root.
  EXPECT_EQ(top, std::set<std::string>{".dotfiles"});
  EXPECT_EQ(tree_of(extracted / ".dotfiles"), tree_of(home.repo()));
  // The secret is in the archive even though it is kept out of git, so the archive holds the
  // working tree, not just what git tracks.
  EXPECT_EQ(home.read(extracted / ".dotfiles/common/.ssh/id_ed25519"), "private key");
  EXPECT_EQ(home.read(extracted / ".dotfiles/profiles/work/.gitconfig"),
            "profiles/work/.gitconfig");
}

TEST(Backup, OutputIsExpandedAndMissingDirectoriesAreCreated) {
  struct Case {
    std::string output;
    std::string archive;  // under HOME
  };
  // The three spellings cover tilde expansion, $HOME expansion and a relative path; each expected
  // path is relative to HOME, so relative output also lands under HOME. Every case has missing
  // parent directories.
  const Case cases[] = {
      {"~/backups/new/x.tar.gz", "backups/new/x.tar.gz"},
      {"$HOME/dots.tgz", "dots.tgz"},
      {"relative/dir/y.tar.gz", "relative/dir/y.tar.gz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    // A fresh sandbox per case keeps one case's archive from satisfying another's checks.
    Sandbox home;
    make_repository(home, {"common/.bashrc"});
    const RunResult r = home.kestl({"backup", "--output", c.output});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, created_line(home.path(c.archive)));
    const RunResult listed = home.run({"tar", "-tzf", home.path(c.archive).string()});
    // The trailing newline makes the match a whole entry, not a prefix of a longer name.
    EXPECT_NE(listed.out.find(".dotfiles/common/.bashrc\n"), std::string::npos) << listed.out;
  }
}

TEST(Backup, ARepositoryNamedLikeAnOptionIsArchivedAsADirectory) {
  Sandbox home;
  // The repository is named "--dots"; passed to tar unguarded it would read as an option, so a
  // listed entry shows that tar received it as a path.
  home.write(home.config_path(), "[core]\nrepo = \"~/--dots\"\n");
  home.write("--dots/common/.bashrc", "bash");
  const RunResult r = home.kestl({"backup", "--output", "~/b.tar.gz"});
  ASSERT_EQ(r.status, 0) << r.err;
  const RunResult listed = home.run({"tar", "-tzf", home.path("b.tar.gz").string()});
  EXPECT_NE(listed.out.find("--dots/common/.bashrc\n"), std::string::npos) << listed.out;
}

TEST(Backup, FailuresNameTheStepThatFailed) {
  // real leaves PATH unchanged, stand_in puts the scripted tar first, and none sets PATH to an
  // empty directory so no tar can be found.
  enum class Tar { real, stand_in, none };
  struct Case {
    const char* name;
    Tar tar;
    std::string script;  // the stand-in's
    std::vector<std::string> args;
    bool repository;
    std::string err_end;  // tar's own messages come first; {home} is HOME
  };
  const Case cases[] = {
      {"tar exits 2",
       Tar::stand_in,
       "exit 2",
       {},
       true,
       "Error: tar command failed with exit code: exit status: 2\n"},
      {"tar killed",
       Tar::stand_in,
       "kill -KILL $$",
       {},
       true,
       "Error: tar command failed with exit code: signal: 9 (SIGKILL)\n"},
      {"no repository",
       Tar::real,
       "",
       {},
       false,
       "Error: tar command failed with exit code: exit status: 2\n"},
      {"no tar",
       Tar::none,
       "",
       {},
       true,
       "Error: Failed to run 'tar'. Is it installed?\n\nCaused by:\n    No such file or "
       "directory\n"},
      {"a file in the way",
       Tar::real,
       "",
       {"--output", "~/file/x.tar.gz"},
       true,
       "Error: Failed to create backup directory: {home}/file\n\nCaused by:\n    Not a "
       "directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox home;
    if (c.repository) {
      make_repository(home, {"common/.bashrc"});
    }
    // Written in every case, but only the "a file in the way" case uses it as a parent directory,
    // which makes creating the backup directory fail with "Not a directory".
    home.write("file", "in the way");
    if (c.tar == Tar::stand_in) {
      stand_in_tar(home, c.script);
    } else if (c.tar == Tar::none) {
      home.mkdir(home.root() / "empty");
      home.set_env("PATH", (home.root() / "empty").string());
    }
    std::vector<std::string> args{"backup"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = home.kestl(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // ends_with allows tar's own messages before kestl's line; with_paths replaces {home} with the
    // sandbox's HOME. In the "tar killed" case the script kills its own shell ($$), so kestl
    // reports signal 9 rather than an exit status.
    EXPECT_TRUE(r.err.ends_with(with_paths(c.err_end, home))) << r.err;
  }
}

}  // namespace
}  // namespace kestl::test
