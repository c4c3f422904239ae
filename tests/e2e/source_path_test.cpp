/*
 * End-to-end checks of the source-path command, which prints where a target's variant is stored in
 * the repository. Each test builds a Sandbox and fills a repository, through make_repository or by
 * hand. It then runs the binary with home.kestl and compares the captured status, standard output
 * and standard error exactly. A found path is printed on one line, with the home directory
 * shortened to ~ when the repository lies inside HOME. Failures exit 1 and write only to standard
 * error. A missing repository gives status 0 and a warning on standard output.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace kestl::test {
namespace {

// A repository at ~/.dotfiles with a shared file, two profiles and a managed directory.
void make_repository(Sandbox& home, const std::string& active) {
  // Each stored file's content is its own repository-relative path. Common and the linux profile
  // both hold .bashrc, while .gitconfig exists only in the two profiles, so it is ambiguous when
  // no profile is active.
  for (const char* file : {"common/.bashrc", "profiles/linux/.bashrc", "profiles/linux/.gitconfig",
                           "profiles/work/.gitconfig", "common/.config/nvim/init.vim",
                           "common/.config/nvim/lua/plugins.lua"}) {
    home.write(home.repo() / file, file);
  }
  // The active value is spliced in as raw JSON, so callers pass null or a quoted name such as
  // "linux".
  home.write(home.repo() / ".kestl/profiles.json",
             "{\"active\": " + active +
                 ", \"profiles\": {\"linux\": {\"description\": null}, \"work\": {}}}");
}

TEST(SourcePath, PrintsWhereTheEffectiveOrChosenVariantIsStored) {
  struct Case {
    std::string active;
    std::vector<std::string> args;
    std::string out;
  };
  // Traced: with linux active, --profile no-profile picks common/.bashrc over
  // profiles/linux/.bashrc. A target already written relative to the repository,
  // profiles/work/.gitconfig, resolves to that same storage.
  const Case cases[] = {
      {"null", {".bashrc"}, "~/.dotfiles/common/.bashrc\n"},
      {"null", {"~/.bashrc", "--profile", "linux"}, "~/.dotfiles/profiles/linux/.bashrc\n"},
      {"\"linux\"", {"$HOME/.bashrc"}, "~/.dotfiles/profiles/linux/.bashrc\n"},
      {"\"linux\"", {".bashrc", "--profile", "no-profile"}, "~/.dotfiles/common/.bashrc\n"},
      {"\"linux\"", {"profiles/work/.gitconfig"}, "~/.dotfiles/profiles/work/.gitconfig\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " with active " + c.active);
    // A new Sandbox per case keeps one case's active profile out of the next.
    Sandbox home;
    make_repository(home, c.active);
    std::vector<std::string> args{"source-path"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = home.kestl(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

TEST(SourcePath, ReadsTextsTypedInAHomeSubdirectoryFromThere) {
  Sandbox home;
  make_repository(home, "null");
  // The target is typed relative to the working directory .config, so nvim/init.vim is read as
  // ~/.config/nvim/init.vim, which this link puts in HOME.
  home.symlink(".config/nvim/init.vim", home.repo() / "common/.config/nvim/init.vim");
  const RunResult r = home.kestl({"source-path", "nvim/init.vim"}, {.cwd = ".config"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "~/.dotfiles/common/.config/nvim/init.vim\n");
}

TEST(SourcePath, PrintsTheAbsolutePathOfARepositoryOutsideHome) {
  Sandbox home;
  const auto repo = home.root() / "dots";
  home.write(repo / "common/.bashrc", "");
  // The configured repository lies beside HOME, not under it, so the expected output is the full
  // absolute path with no ~ form.
  home.write(".config/kestl/config.toml", "[core]\nrepo = \"" + repo.string() + "\"\n");
  const RunResult r = home.kestl({"source-path", ".bashrc"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, (repo / "common/.bashrc").string() + "\n");
}

TEST(SourcePath, MissingRepositoryIsOnlyAWarning) {
  Sandbox home;
  const RunResult r = home.kestl({"source-path", ".bashrc"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\u26A0 Repository not initialized. Run `kestl init` first.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(home.exists(".dotfiles"));
}

TEST(SourcePath, FailuresAreReportedAsErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // All cases run against the one Sandbox built below; the expected messages assume no case
  // changes it.
  const Case cases[] = {
      {{"~/.config/nvim"}, "Error: Target is a directory: ~/.config/nvim\n"},
      {{".nothing"}, "Error: Target is not managed: .nothing\n"},
      {{".gitconfig"},
       "Error: File '.gitconfig' is ambiguous \u2014 exists in profiles: linux, work. No profile "
       "is active. Use --profile <name>, or run `kestl profile set <name>` first.\n"},
      {{"/etc/hosts"}, "Error: prefix not found\n"},
      {{".bashrc", "--profile", "ghost"}, "Error: Profile 'ghost' not found.\n"},
      {{".bashrc", "--profile", "work"}, "Error: File '.bashrc' not found in profile 'work'.\n"},
  };
  Sandbox home;
  make_repository(home, "null");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::vector<std::string> args{"source-path"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = home.kestl(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace kestl::test
