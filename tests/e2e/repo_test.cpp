/*
 * Checks what `kestl repo path` prints: the configured root with ~ and .. resolved, the default
 * .dotfiles root, an error with an init hint when the directory is missing, a relative root taken
 * from the working directory, and a config file read from XDG_CONFIG_HOME only when that variable
 * is absolute.
 */
#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace kestl::test {
namespace {

TEST(RepoPath, PrintsTheExpandedNormalisedRoot) {
  Sandbox home;
  home.mkdir(".dotfiles");
  // The dots directory is never created, yet the output must equal home.repo(), the same root the
  // default case prints, so ~ is expanded and dots/.. folded away.
  home.write(".config/kestl/config.toml", "[core]\nrepo = \"~/dots/../.dotfiles\"\n");
  const RunResult r = home.kestl({"repo", "path"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, home.repo().string() + "\n");
  EXPECT_EQ(r.err, "");
}

TEST(RepoPath, DefaultsToDotfilesWithoutConfiguration) {
  Sandbox home;
  home.mkdir(".dotfiles");
  const RunResult r = home.kestl({"repo", "path"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, home.repo().string() + "\n");
  EXPECT_FALSE(home.exists(".config/kestl/config.toml"));  // loading never creates it
}

TEST(RepoPath, MissingRepositoryFailsWithInitHint) {
  Sandbox home;
  const RunResult r = home.kestl({"repo", "path"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: Repository not found: " + home.repo().string() +
                       "\n\nInitialize it with:\n  kestl init\n");
}

TEST(RepoPath, RelativeRepositoryIsTakenFromTheCurrentDirectory) {
  Sandbox home;
  home.mkdir("work/dots");
  home.write(".config/kestl/config.toml", "[core]\nrepo = \"dots\"\n");
  // Run from work, the relative "dots" resolves to work/dots and not to a path under HOME.
  const RunResult r = home.kestl({"repo", "path"}, {.cwd = "work"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, home.path("work/dots").string() + "\n");
}

TEST(RepoPath, AbsoluteXdgConfigHomeIsHonouredAndRelativeIgnored) {
  Sandbox home;
  home.mkdir("from-xdg");
  home.mkdir(".dotfiles");
  const auto xdg = home.root() / "xdg";
  home.write(xdg / "kestl/config.toml", "[core]\nrepo = \"~/from-xdg\"\n");

  home.set_env("XDG_CONFIG_HOME", xdg.string());
  EXPECT_EQ(home.kestl({"repo", "path"}).out, home.path("from-xdg").string() + "\n");

  // Relative now, so the config under xdg is not read and the default root comes back.
  home.set_env("XDG_CONFIG_HOME", "relative/dir");
  EXPECT_EQ(home.kestl({"repo", "path"}).out, home.repo().string() + "\n");
}

}  // namespace
}  // namespace kestl::test
