#include "link/primitives.hpp"

#include <unistd.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/captured_fd.hpp"
#include "support/mount.hpp"
#include "support/repository.hpp"
#include "support/sandbox.hpp"
#include "support/scoped_env.hpp"

namespace kestl::link {
namespace {

namespace stdfs = std::filesystem;
using test::CapturedFd;
using test::names_below;
using test::Sandbox;
using test::ScopedEnv;
using test::ScopedMount;

TEST(LinkChecks, StateAndComparisonsFollowWhatOccupiesTheHomePath) {
  Sandbox box;
  const stdfs::path repo = box.repo();
  box.write(repo / "common/.bashrc", "x");
  box.write(repo / "common/.config/app/conf", "x");
  box.write(repo / "common/.other", "x");
  // The repository seen through a linked directory: same files, other text.
  box.symlink(box.root() / "linked-repo", repo);
  box.symlink("absolute", repo / "common/.bashrc");
  box.symlink("doubled-separators", repo.string() + "//common///.bashrc/");
  box.symlink("relative", "../home/.dotfiles/common/.bashrc");
  box.symlink(".config/app/conf", "../../.dotfiles/common/.config/app/conf");
  box.symlink("through-linked-repo", box.root() / "linked-repo/common/.bashrc");
  box.symlink("elsewhere", repo / "common/.other");
  box.symlink("dangling", repo / "common/.gone");
  box.symlink("dotdot", repo.string() + "/common/nowhere/../.gone");
  box.write("regular", "x");
  box.mkdir("directory");

  struct Case {
    const char* rel;
    stdfs::path source;
    LinkState state;
    bool exact;  // link_points_exactly_to
  };
  const Case cases[] = {
      {"absolute", repo / "common/.bashrc", LinkState::linked, true},
      {"doubled-separators", repo / "common/.bashrc", LinkState::linked, true},
      {"relative", repo / "common/.bashrc", LinkState::linked, true},
      {".config/app/conf", repo / "common/.config/app/conf", LinkState::linked, true},
      {"through-linked-repo", repo / "common/.bashrc", LinkState::linked, false},
      {"elsewhere", repo / "common/.bashrc", LinkState::broken_symlink, false},
      {"dangling", repo / "common/.gone", LinkState::linked, true},
      {"dangling", repo.string() + "//common/./.gone/", LinkState::linked, true},
      {"dangling", repo / "common/.bashrc", LinkState::broken_symlink, false},
      {"dotdot", repo / "common/.gone", LinkState::linked, true},
      {"regular", repo / "common/.bashrc", LinkState::not_a_symlink, false},
      {"directory", repo / "common/.bashrc", LinkState::not_a_symlink, false},
      {"missing", repo / "common/.bashrc", LinkState::missing_link, false},
      {"regular/below-a-file", repo / "common/.bashrc", LinkState::missing_link, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    const stdfs::path home_path = box.path(c.rel);
    EXPECT_EQ(link_state(box.home(), c.rel, c.source.native()), c.state);
    EXPECT_EQ(link_state(box.home().string() + "/", c.rel, c.source.native()), c.state);
    EXPECT_EQ(link_points_to(home_path, c.source), c.state == LinkState::linked);
    EXPECT_EQ(link_points_exactly_to(home_path, c.source), c.exact);
  }
}

TEST(LinkChecks, ResolvedTargetIsAbsoluteAndLexicallyNormalised) {
  Sandbox box;
  box.symlink("absolute", "/a/./b/../c");
  box.symlink("above-root", "/../etc/hosts");
  box.symlink("dir/relative", "../x/./y");
  box.symlink("dir/plain", "name");
  box.write("regular", "");
  struct Case {
    const char* rel;
    std::optional<stdfs::path> target;
  };
  const Case cases[] = {
      {"absolute", "/a/c"},
      {"above-root", "/etc/hosts"},
      {"dir/relative", box.home() / "x/y"},
      {"dir/plain", box.home() / "dir/name"},
      {"regular", std::nullopt},
      {"missing", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    EXPECT_EQ(resolve_link_target(box.path(c.rel)), c.target);
  }
}

TEST(LinkFiles, HomeLinkIsRemovedWhereverItPointsButOtherFilesStayWithAWarning) {
  ScopedEnv locale("LC_ALL", "C.UTF-8");
  Sandbox box;
  box.symlink("link-out", "/etc/hosts");
  box.write("regular", "mine");
  box.mkdir("directory");
  struct Case {
    const char* rel;
    bool stays;
    std::string out;
  };
  const Case cases[] = {
      {"link-out", false, ""},
      {"missing", false, ""},
      {"regular", true, "\u26A0 regular is not a symlink\n"},
      {"directory", true, "\u26A0 directory is not a symlink\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::file);
    const Result<void> removed =
        remove_home_link({box.path(c.rel), box.repo() / c.rel, std::string(c.rel)});
    EXPECT_EQ(out.finish(), c.out);
    ASSERT_TRUE(removed) << removed.error().message();
    EXPECT_EQ(box.exists(c.rel), c.stays);
  }
  EXPECT_EQ(box.read("regular"), "mine");
}

TEST(LinkFiles, PruneRemovesEmptyParentsUpToTheRootOnly) {
  struct Case {
    const char* name;
    std::vector<std::string> dirs;   // made below the sandbox's root
    std::vector<std::string> files;  // made below the sandbox's root
    stdfs::path rel;                 // pruned under root/repo
    std::set<std::string> left;      // below the sandbox's root afterwards
  };
  const Case cases[] = {
      {"the root stays even when empty",
       {"repo/common/.config/nvim"},
       {},
       "common/.config/nvim/init.vim",
       {"repo"}},
      {"stops at a directory that is not empty",
       {"repo/common/.config/nvim"},
       {"repo/common/.bashrc"},
       "common/.config/nvim/init.vim",
       {"repo", "repo/common", "repo/common/.bashrc"}},
      {"stops below a sibling's directory",
       {"repo/common/.config/nvim"},
       {"repo/common/.config/git/config"},
       "common/.config/nvim/init.vim",
       {"repo", "repo/common", "repo/common/.config", "repo/common/.config/git",
        "repo/common/.config/git/config"}},
      {"never climbs out of the root",
       {"outside/empty"},
       {"repo/.keep"},
       "../outside/empty/x",
       {"repo", "repo/.keep", "outside", "outside/empty"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    const stdfs::path top = box.root() / "tree";
    for (const auto& dir : c.dirs) {
      box.mkdir(top / dir);
    }
    for (const auto& file : c.files) {
      box.write(top / file, "");
    }
    prune_empty_parents(top / "repo", c.rel);
    EXPECT_EQ(names_below(top), c.left);
  }
}

TEST(LinkFiles, RestoreReplacesTheLinkWithTheSourceAndCreatesParents) {
  Sandbox box;
  box.write(box.repo() / "common/.config/app/conf", "stored");
  box.symlink(".config/app/conf", box.repo() / "common/.config/app/conf");
  box.write(box.repo() / "common/.profile", "profile");
  const Result<void> over_link = restore_file(
      {box.path(".config/app/conf"), box.repo() / "common/.config/app/conf", ".config/app/conf"});
  ASSERT_TRUE(over_link) << over_link.error().message();
  EXPECT_FALSE(box.is_symlink(".config/app/conf"));
  EXPECT_EQ(box.read(".config/app/conf"), "stored");
  EXPECT_FALSE(box.exists(box.repo() / "common/.config/app/conf"));

  const Result<void> into_new_dir = restore_file(
      {box.path("new/dir/.profile"), box.repo() / "common/.profile", "new/dir/.profile"});
  ASSERT_TRUE(into_new_dir) << into_new_dir.error().message();
  EXPECT_EQ(box.read("new/dir/.profile"), "profile");
}

TEST(LinkFiles, RestoreRefusesToOverwriteAFileInHome) {
  Sandbox box;
  box.write(box.repo() / "common/.bashrc", "stored");
  box.write(".bashrc", "edited in place");
  const Result<void> restored =
      restore_file({box.path(".bashrc"), box.repo() / "common/.bashrc", ".bashrc"});
  ASSERT_FALSE(restored);
  EXPECT_EQ(restored.error().message(),
            "Cannot restore .bashrc: something that is not a symlink is in its place in HOME");
  EXPECT_EQ(box.read(".bashrc"), "edited in place");
  EXPECT_EQ(box.read(box.repo() / "common/.bashrc"), "stored");
}

TEST(LinkFiles, RestoreAcrossFileSystemsLeavesTheFileInHome) {
  Sandbox box;
  ScopedMount home_dir(box.path("mnt"));
  if (!home_dir.tmpfs("size=4m")) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << home_dir.error();
  }
  box.write(box.repo() / "common/mnt/.app/conf", "stored");
  box.symlink("mnt/.app/conf", box.repo() / "common/mnt/.app/conf");
  const Result<void> restored = restore_file(
      {box.path("mnt/.app/conf"), box.repo() / "common/mnt/.app/conf", "mnt/.app/conf"});
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_FALSE(box.is_symlink("mnt/.app/conf"));
  EXPECT_EQ(box.read("mnt/.app/conf"), "stored");
  EXPECT_FALSE(box.exists(box.repo() / "common/mnt/.app/conf"));
}

TEST(LinkFiles, DeleteRemovesTheLinkAndTheSource) {
  Sandbox box;
  ScopedEnv data_home("XDG_DATA_HOME", (box.root() / "data").string());
  ScopedEnv home("HOME", box.home().string());
  box.write(box.repo() / "common/.config/nvim/init.vim", "x");
  box.write(box.repo() / "common/.config/nvim/lua/plugins.lua", "x");
  box.symlink(".config/nvim", box.repo() / "common/.config/nvim");
  box.write(box.repo() / "common/.bashrc", "x");
  box.symlink(".bashrc", box.repo() / "common/.bashrc");

  const Result<void> purged = delete_managed_file(
      {box.path(".config/nvim"), box.repo() / "common/.config/nvim", ".config/nvim"}, true);
  ASSERT_TRUE(purged) << purged.error().message();
  EXPECT_FALSE(box.exists(".config/nvim"));
  EXPECT_FALSE(box.exists(box.repo() / "common/.config/nvim"));

  const Result<void> trashed =
      delete_managed_file({box.path(".bashrc"), box.repo() / "common/.bashrc", ".bashrc"}, false);
  ASSERT_TRUE(trashed) << trashed.error().message();
  EXPECT_FALSE(box.exists(".bashrc"));
  EXPECT_FALSE(box.exists(box.repo() / "common/.bashrc"));

  const Result<void> gone =
      delete_managed_file({box.path(".gone"), box.repo() / "common/.gone", ".gone"}, true);
  EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace kestl::link
