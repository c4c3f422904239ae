#include "link/primitives.hpp"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

mode_t mode_of(const stdfs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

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
    EXPECT_EQ(link_state(box.home(), c.rel, c.source), c.state);
    EXPECT_EQ(link_state(box.home().string() + "/", c.rel, c.source), c.state);
    EXPECT_EQ(link_points_to(home_path, c.source), c.state == LinkState::linked);
    EXPECT_EQ(link_points_exactly_to(home_path, c.source), c.exact);
    EXPECT_EQ(link::is_symlink(home_path),
              c.state == LinkState::linked || c.state == LinkState::broken_symlink);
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

TEST(LinkFiles, RemovePathNeverFollowsLinksAndLeavesSpecialFiles) {
  Sandbox box;
  box.write(box.root() / "outside/keep", "precious");
  box.write("tree/a/file", "x");
  box.symlink("tree/a/link-out", box.root() / "outside");
  box.symlink("link-to-outside", box.root() / "outside");
  box.write("file", "x");
  ASSERT_EQ(::mkfifo(box.path("fifo").c_str(), 0600), 0);

  for (const char* rel : {"tree", "link-to-outside", "file"}) {
    SCOPED_TRACE(rel);
    const Result<void> removed = remove_path(box.path(rel));
    ASSERT_TRUE(removed) << removed.error().message();
    EXPECT_FALSE(box.exists(rel));
  }
  EXPECT_EQ(box.read(box.root() / "outside/keep"), "precious");

  const Result<void> fifo = remove_path(box.path("fifo"));
  EXPECT_TRUE(fifo);
  EXPECT_TRUE(box.exists("fifo"));

  const Result<void> missing = remove_path(box.path("missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), std::strerror(ENOENT));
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

TEST(LinkFiles, UnlinkIfSymlinkTouchesOnlyLinks) {
  Sandbox box;
  box.symlink("link", "nowhere");
  box.write("file", "x");
  struct Case {
    const char* rel;
    bool removed;
  };
  for (const Case& c : {Case{"link", true}, Case{"file", false}, Case{"missing", false}}) {
    SCOPED_TRACE(c.rel);
    const Result<bool> removed = unlink_if_symlink(box.path(c.rel));
    ASSERT_TRUE(removed) << removed.error().message();
    EXPECT_EQ(*removed, c.removed);
  }
  EXPECT_FALSE(box.exists("link"));
  EXPECT_TRUE(box.exists("file"));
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

TEST(LinkFiles, MoveWithinAFileSystemRenames) {
  Sandbox box;
  box.write("a/file", "content");
  const Result<void> moved = move_file(box.path("a/file"), box.path("b"));
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_FALSE(box.exists("a/file"));
  EXPECT_EQ(box.read("b"), "content");
}

TEST(LinkFiles, CopyKeepsBytesAndModeFollowsLinksAndLeavesNothingOnFailure) {
  Sandbox box;
  box.write("d/script", "#!/bin/sh\n");
  ASSERT_EQ(::chmod(box.path("d/script").c_str(), 0750), 0);
  box.symlink("d/link", box.path("d/script"));
  ASSERT_TRUE(link::copy_file(box.path("d/link"), box.path("d/copy"))) << "copy through a link";
  EXPECT_FALSE(box.is_symlink("d/copy"));
  EXPECT_EQ(box.read("d/copy"), "#!/bin/sh\n");
  struct stat st {};
  ASSERT_EQ(::stat(box.path("d/copy").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);

  EXPECT_FALSE(link::copy_file(box.path("d/missing"), box.path("d/copy2")));
  EXPECT_FALSE(box.exists("d/copy2"));
  std::set<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(box.path("d"))) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"copy", "link", "script"})) << "no staging left";
}

TEST(LinkFiles, MoveAcrossFileSystemsCopiesFilesDirectoriesAndLinksThenRemovesTheOriginal) {
  Sandbox box;
  ScopedMount other(box.root() / "other");
  if (!other.tmpfs("size=4m")) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << other.error();
  }
  box.write("script", "#!/bin/sh\n");
  ASSERT_EQ(::chmod(box.path("script").c_str(), 0751), 0);
  box.write("dir/nested/file", "deep");
  box.symlink("dir/link", "../script");
  ASSERT_EQ(::chmod(box.path("dir/nested").c_str(), 0700), 0);

  Result<void> moved = move_file(box.path("script"), box.root() / "other/script");
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_FALSE(box.exists("script"));
  EXPECT_EQ(box.read(box.root() / "other/script"), "#!/bin/sh\n");
  EXPECT_EQ(mode_of(box.root() / "other/script"), 0751);

  moved = move_file(box.path("dir"), box.root() / "other/dir");
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_FALSE(box.exists("dir"));
  EXPECT_EQ(box.read(box.root() / "other/dir/nested/file"), "deep");
  EXPECT_EQ(mode_of(box.root() / "other/dir/nested"), 0700);
  EXPECT_EQ(box.link_target(box.root() / "other/dir/link"), "../script");
  EXPECT_EQ(names_below(box.root() / "other"),
            (std::set<std::string>{"script", "dir", "dir/nested", "dir/nested/file", "dir/link"}));
}

TEST(LinkFiles, FailedMoveAcrossFileSystemsKeepsTheOriginalAndLeavesNoPartialCopy) {
  Sandbox box;
  ScopedMount other(box.root() / "other");
  if (!other.tmpfs("size=4m")) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << other.error();
  }
  // Too big for the 4 MB tmpfs: the copy fails half-way through the directory.
  box.write("dir/a-small", "small");
  box.write("dir/b-big", std::string(5 << 20, 'x'));
  // A named pipe cannot be copied: the copy fails on it.
  box.mkdir("fifo-dir");
  box.write("fifo-dir/a-file", "x");
  ASSERT_EQ(::mkfifo(box.path("fifo-dir/fifo").c_str(), 0600), 0);

  for (const char* rel : {"dir", "fifo-dir"}) {
    SCOPED_TRACE(rel);
    const std::set<std::string> before = names_below(box.path(rel));
    const Result<void> moved = move_file(box.path(rel), box.root() / "other" / rel);
    EXPECT_FALSE(moved);
    EXPECT_EQ(names_below(box.path(rel)), before);
    EXPECT_EQ(names_below(box.root() / "other"), std::set<std::string>{});
  }
  EXPECT_EQ(box.read("dir/b-big").size(), std::size_t{5 << 20});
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
