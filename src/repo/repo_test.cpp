/*
 * Tests Repo's derived paths, the order in which source_for picks a stored file in real temporary
 * trees, and open_repo with HOME and XDG_CONFIG_HOME pointed into a temporary directory. The
 * source_for cases create only the listed files and compare the chosen candidate. The open_repo
 * cases write a config.toml and check the root it produces and the errors it passes through.
 */
#include "repo/repo.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "repo/storage.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "util/env.hpp"

namespace kestl::repo {
namespace {

namespace stdfs = std::filesystem;
using test::ScopedCwd;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

TEST(Repo, DerivedPaths) {
  // None of these paths exist; the derived paths are only joined onto the root.
  const Repo repo{Config{}, "/home/u/.dotfiles", "/home/u"};
  EXPECT_EQ(repo.profiles_dir(), "/home/u/.dotfiles/profiles");
  EXPECT_EQ(repo.control_dir(), "/home/u/.dotfiles/.kestl");
  EXPECT_EQ(repo.ignore_file(), "/home/u/.dotfiles/.kestlignore");
  // Each storage's directory below this root.
  EXPECT_EQ(Storage::no_profile().directory(repo.root), "/home/u/.dotfiles/common");
  EXPECT_EQ(Storage::parse("work").directory(repo.root), "/home/u/.dotfiles/profiles/work");
  EXPECT_EQ(Storage::parse("no profile").directory(repo.root), "/home/u/.dotfiles/common");
  // The "default" storage lies at the root itself, not below profiles/.
  EXPECT_EQ(Storage::parse("default").directory(repo.root), repo.root);
}

TEST(SourceFor, PicksTheFirstExistingCandidate) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // relative to the root
    std::optional<std::string> active;
    std::string expected;  // relative to the root
  };
  // Each case gets its own tree. "common" as the active name is not a profile, yet profiles/common
  // is still found through its legacy entry. With no file at all, the root's path comes back
  // unchecked.
  const Case cases[] = {
      {"active profile wins",
       {"profiles/work/.bashrc", "common/.bashrc"},
       "work",
       "profiles/work/.bashrc"},
      {"common after unset",
       {"profiles/work/.bashrc", "common/.bashrc"},
       std::nullopt,
       "common/.bashrc"},
      {"empty active is none", {"profiles/work/.bashrc", "common/.bashrc"}, "", "common/.bashrc"},
      {"profile without the file",
       {"profiles/home/.bashrc", "common/.bashrc"},
       "work",
       "common/.bashrc"},
      {"older profiles/common",
       {"profiles/common/.bashrc", "profiles/default/.bashrc"},
       "work",
       "profiles/common/.bashrc"},
      {"older profiles/default",
       {"profiles/default/.bashrc", ".bashrc"},
       std::nullopt,
       "profiles/default/.bashrc"},
      {"active default is not a profile dir",
       {"profiles/default/.bashrc", "common/.bashrc"},
       "default",
       "common/.bashrc"},
      {"active common is not a profile dir",
       {"profiles/common/.bashrc"},
       "common",
       "profiles/common/.bashrc"},
      {"root file", {".bashrc"}, "work", ".bashrc"},
      {"nothing: root path unchecked", {}, "work", ".bashrc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    for (const auto& file : c.files) {
      write_file(root.path() / file, "x");
    }
    // The view points into the case's own string, which outlives the call.
    const std::optional<std::string_view> active =
        c.active ? std::optional<std::string_view>(*c.active) : std::nullopt;
    EXPECT_EQ(source_for(root.path(), active, ".bashrc"), root.path() / c.expected);
  }
}

TEST(SourceFor, FindsNestedPathsAndFollowsLinks) {
  TempDir root;
  write_file(root.path() / "elsewhere/init.vim", "x");
  std::error_code ec;
  stdfs::create_directories(root.path() / "common/.config/nvim", ec);
  stdfs::create_symlink(root.path() / "elsewhere/init.vim",
                        root.path() / "common/.config/nvim/init.vim", ec);
  stdfs::create_directories(root.path() / "profiles/work/.config/nvim", ec);
  // The profile's link points at a path that is never created.
  stdfs::create_symlink(root.path() / "missing",
                        root.path() / "profiles/work/.config/nvim/init.vim", ec);
  ASSERT_FALSE(ec) << ec.message();
  // The dangling link in the profile does not count; the working one in common does.
  EXPECT_EQ(source_for(root.path(), "work", ".config/nvim/init.vim"),
            root.path() / "common/.config/nvim/init.vim");
}

class OpenRepo : public ::testing::Test {
 protected:
  TempDir dir;
  // With HOME and the config home inside the temporary directory, open_repo reads config_file and
  // expands "~" to the directory itself.
  ScopedEnv home{"HOME", dir.path().string()};
  ScopedEnv xdg{"XDG_CONFIG_HOME", (dir.path() / "cfg").string()};
  stdfs::path config_file = dir.path() / "cfg/kestl/config.toml";
};

TEST_F(OpenRepo, WithoutConfigUsesTheDefaultRootUnderHome) {
  const auto repo = open_repo();
  ASSERT_TRUE(repo);
  EXPECT_EQ(repo->config, Config{});
  EXPECT_EQ(repo->home, dir.path());
  EXPECT_EQ(repo->root, dir.path() / ".dotfiles");
  // Opening computes the root without creating it.
  EXPECT_FALSE(stdfs::exists(repo->root));
}

TEST_F(OpenRepo, ExpandsAndNormalisesTheConfiguredRoot) {
  ScopedCwd cwd(dir.path());
  // Relative roots are expected under the current directory as env::current_dir reports it, rather
  // than as the path given to ScopedCwd.
  const stdfs::path here = env::current_dir().value();
  struct Case {
    std::string repo;
    stdfs::path expected;
  };
  // ".." parts are resolved and a trailing slash is dropped, so /srv/x/../dots/ becomes /srv/dots
  // without that path being checked.
  const Case cases[] = {
      {"~/dots/../.dotfiles", dir.path() / ".dotfiles"},
      {"~", dir.path()},
      {"$HOME/d", dir.path() / "d"},
      {"dots", here / "dots"},
      {"/srv/x/../dots/", "/srv/dots"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.repo);
    write_file(config_file, "[core]\nrepo = \"" + c.repo + "\"\n");
    const auto repo = open_repo();
    ASSERT_TRUE(repo);
    // The configuration keeps the text as written; only root is expanded.
    EXPECT_EQ(repo->config.core.repo, c.repo);
    EXPECT_EQ(repo->root, c.expected);
  }
}

TEST_F(OpenRepo, ReturnsConfigErrorsUnchanged) {
  write_file(config_file, "[core]\ncolor = \"yes\"\n");
  const auto repo = open_repo();
  ASSERT_FALSE(repo);
  EXPECT_EQ(repo.error().message(), "Failed to parse config.toml");
  EXPECT_EQ(repo.error().causes(),
            std::vector<std::string>{
                "invalid type: string \"yes\", expected a boolean for key `core.color` at line 2, "
                "column 9"});
}

}  // namespace
}  // namespace kestl::repo
