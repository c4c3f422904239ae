/*
 * Checks the link primitives in a sandbox whose HOME holds links, files and directories. Each
 * table row names a HOME path and what is expected of it, and runs under SCOPED_TRACE so that a
 * failure names its row. The first table puts link_state, link_points_to and
 * link_points_exactly_to to the same link, the second checks resolve_link_target, and the third
 * builds a tree for each row and compares what prune_empty_parents leaves.
 */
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

// One link for each way of naming the stored file, links that lead elsewhere, and paths that are
// no link, so that every LinkState and both comparisons are reached.
TEST(LinkChecks, StateAndComparisonsFollowWhatOccupiesTheHomePath) {
  Sandbox box;
  const stdfs::path repo = box.repo();
  box.write(repo / "common/.bashrc", "x");
  box.write(repo / "common/.config/app/conf", "x");
  box.write(repo / "common/.other", "x");
  // The repository seen through a linked directory: same files, other text.
  box.symlink(box.root() / "linked-repo", repo);
  box.symlink("absolute", repo / "common/.bashrc");
  // Doubled separators and a trailing slash still match component by component, so exact stays
  // true.
  box.symlink("doubled-separators", repo.string() + "//common///.bashrc/");
  box.symlink("relative", "../home/.dotfiles/common/.bashrc");
  box.symlink(".config/app/conf", "../../.dotfiles/common/.config/app/conf");
  // Reaches the file only through the linked-repo directory, so it matches once canonicalised but
  // not exactly.
  box.symlink("through-linked-repo", box.root() / "linked-repo/common/.bashrc");
  box.symlink("elsewhere", repo / "common/.other");
  box.symlink("dangling", repo / "common/.gone");
  // nowhere does not exist, so the table's match for .gone shows that .. is folded lexically
  // rather than by asking the system.
  box.symlink("dotdot", repo.string() + "/common/nowhere/../.gone");
  box.write("regular", "x");
  box.mkdir("directory");

  struct Case {
    const char* rel;
    stdfs::path source;
    LinkState state;
    bool exact;  // link_points_exactly_to
  };
  // dangling matches its own missing target, since the comparison needs no file at the end; the
  // same link checked against .bashrc is broken_symlink. regular/below-a-file lies under a file,
  // cannot be examined and so counts as missing_link.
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
    // HOME with a trailing separator must give the same state as HOME without one.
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
  // /.. at the root stays at the root, and relative content is taken from the link's directory:
  // dir/plain, holding name, leads to home/dir/name. A regular file or a missing path yields no
  // target.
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
    // Each row gets its own sandbox and tree, so names_below sees only what that row made.
    const stdfs::path top = box.root() / "tree";
    for (const auto& dir : c.dirs) {
      box.mkdir(top / dir);
    }
    for (const auto& file : c.files) {
      box.write(top / file, "");
    }
    // Pruning starts from rel's parent, so init.vim and x never need to exist. In the last row rel
    // leaves root through .., so outside/empty stays although it is empty.
    prune_empty_parents(top / "repo", c.rel);
    EXPECT_EQ(names_below(top), c.left);
  }
}

}  // namespace
}  // namespace kestl::link
