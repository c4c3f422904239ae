#include "link/targets.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "link/workspace.hpp"
#include "repo/profile_store.hpp"
#include "support/sample_repository.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace kestl::link {
namespace {

namespace stdfs = std::filesystem;
using repo::ManagedFile;
using test::ScopedCwd;
using test::write_file;

// A target resolved with --profile, or without, under an active profile, and what it stands for.
struct TargetCase {
  std::optional<std::string> active;
  std::string target;
  std::optional<std::string> profile;
  std::string expected;
};

// Targets resolved as each command resolves them, over a workspace of its own.
class Resolution : public test::SampleRepository {
 protected:
  Result<TargetResolution> resolve(std::optional<std::string_view> target,
                                   std::optional<std::string_view> profile) const {
    Workspace workspace(repo());
    return resolve_target(workspace, target, profile);
  }

  // The outcome as text, so that a table can hold files, directories and errors alike.
  std::string describe(const Result<TargetResolution>& resolution) const {
    if (!resolution) {
      return "error: " + resolution.error().message();
    }
    if (const auto* found = std::get_if<TargetResolution::File>(&resolution->outcome)) {
      return "file " + show(found->file);
    }
    if (const auto* dir = std::get_if<TargetResolution::Directory>(&resolution->outcome)) {
      std::string text = "directory " + dir->label + ":";
      for (const auto& f : dir->files) {
        text += " [" + show(f) + "]";
      }
      return text;
    }
    return "no target";
  }
};

TEST_F(Resolution, FindsTheFileEachTargetNames) {
  const std::string ambiguous =
      "error: File '.gitconfig' is ambiguous \u2014 exists in profiles: laptop, work. ";
  const TargetCase cases[] = {
      // The active profile's variant wins; --profile and repository paths pick a storage.
      {"work", ".bashrc", {}, "file work .bashrc @ profiles/work/.bashrc"},
      {"work", ".bashrc", "no-profile", "file common .bashrc @ common/.bashrc"},
      {"work", "~/.bashrc", "common", "file common .bashrc @ common/.bashrc"},
      {"work", "$HOME/.bashrc", "no_profile", "file common .bashrc @ common/.bashrc"},
      {{}, ".bashrc", {}, "file common .bashrc @ common/.bashrc"},
      {"laptop", "profiles/work/.bashrc", {}, "file work .bashrc @ profiles/work/.bashrc"},
      {"work", "common/.bashrc", {}, "file common .bashrc @ common/.bashrc"},
      {"work", "no-profile/.bashrc", {}, "file common .bashrc @ common/.bashrc"},
      {{},
       "profiles/work/.bashrc",
       "laptop",
       "error: File '.bashrc' not found in profile 'laptop'."},
      {{}, "profiles/no_profile/.bashrc", {}, "file common .bashrc @ common/.bashrc"},
      // One name is a HOME path, not a repository path.
      {{}, "common", {}, "error: Target is not managed: common"},
      // Variants only in profiles that are not in use.
      {{},
       ".gitconfig",
       {},
       ambiguous +
           "No profile is active. Use --profile <name>, or run `kestl profile set <name>` first."},
      {"ghost",
       ".gitconfig",
       {},
       ambiguous + "Active profile is 'ghost'. Use --profile <name>, or run `kestl profile set "
                   "<name>` before."},
      {"ghost", ".bashrc", {}, "file common .bashrc @ common/.bashrc"},
      {"laptop", ".gitconfig", {}, "file laptop .gitconfig @ profiles/laptop/.gitconfig"},
      {{}, ".vimrc", "work", "error: File '.vimrc' not found in profile 'work'."},
      // Profile values.
      {{}, ".bashrc", "ghost", "error: Profile 'ghost' not found."},
      {{},
       ".bashrc",
       "a/b",
       "error: Invalid profile name 'a/b'. Use a single name without path separators."},
      {{},
       ".bashrc",
       "Work",
       "error: Profile 'Work' not found.\n\n  tip: a similar profile exists: 'work'"},
      // Legacy storages: the root, shadowed by common/, and profiles/common.
      {{}, ".inputrc", {}, "file default .inputrc @ .inputrc"},
      {{}, ".inputrc", "default", "file default .inputrc @ .inputrc"},
      {{}, ".vimrc", {}, "file common .vimrc @ common/.vimrc"},
      {{}, ".vimrc", "default", "file default .vimrc @ .vimrc"},
      {{}, ".old", {}, "file common .old @ profiles/common/.old"},
      {{}, "common/.old", {}, "file common .old @ profiles/common/.old"},
      // Absolute paths inside the repository are repository paths.
      {{},
       (root() / "profiles/work/.bashrc").string(),
       {},
       "file work .bashrc @ profiles/work/.bashrc"},
      {{}, (root() / ".inputrc").string(), {}, "file default .inputrc @ .inputrc"},
      {"work", "~/.dotfiles/common/.bashrc", {}, "file common .bashrc @ common/.bashrc"},
      {{}, "$HOME/.dotfiles/.inputrc", {}, "file default .inputrc @ .inputrc"},
      // A storage named alone is no file.
      {{}, "profiles/work", {}, "error: Target is not managed: profiles/work"},
      {{}, (home() / ".bashrc").string(), "work", "file work .bashrc @ profiles/work/.bashrc"},
      // Outside HOME, or not managed at all.
      {{}, "/etc/hosts", {}, "error: prefix not found"},
      {{}, ".nothing", {}, "error: Target is not managed: .nothing"},
      {{},
       "~/.config/nvim/init.vim/x",
       {},
       "error: Target is not managed: .config/nvim/init.vim/x"},
      // The repository's own files are no legacy dotfiles, even though they sit at the root.
      {{}, ".git/config", {}, "error: Target is not managed: .git/config"},
      {{}, ".kestl/profiles.json", {}, "error: Target is not managed: .kestl/profiles.json"},
      {{}, ".gitignore", "default", "error: File '.gitignore' not found in profile 'default'."},
      {{}, "~/common/.bashrc", {}, "error: Target is not managed: common/.bashrc"},
      {{}, "~/profiles/work/.bashrc", {}, "error: Target is not managed: profiles/work/.bashrc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " --profile " + c.profile.value_or("(none)") + ", active " +
                 c.active.value_or("(none)"));
    set_active(c.active);
    EXPECT_EQ(describe(resolve(c.target, c.profile)), c.expected);
  }
}

TEST_F(Resolution, DirectoriesStandForTheFilesBelowThem) {
  const TargetCase cases[] = {
      {{},
       "~/.config/nvim",
       {},
       "directory ~/.config/nvim: [common .config/nvim/init.vim @ common/.config/nvim/init.vim] "
       "[common .config/nvim/lua/plugins.lua @ common/.config/nvim/lua/plugins.lua]"},
      {"work",
       "~/.config/nvim/",
       {},
       "directory ~/.config/nvim/: [work .config/nvim/init.vim @ "
       "profiles/work/.config/nvim/init.vim] "
       "[common .config/nvim/lua/plugins.lua @ common/.config/nvim/lua/plugins.lua]"},
      {{},
       "~/.config/nvim",
       "work",
       "directory ~/.config/nvim: [work .config/nvim/init.vim @ "
       "profiles/work/.config/nvim/init.vim]"},
      {{},
       "profiles/work/.config",
       {},
       "directory .config: [work .config/nvim/init.vim @ profiles/work/.config/nvim/init.vim]"},
      {{}, "~/.config/nvim", "laptop", "error: File '.config/nvim' not found in profile 'laptop'."},
      // A name that is only a prefix of a directory's name is no parent.
      {{}, "~/.config/nv", {}, "error: Target is not managed: .config/nv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " --profile " + c.profile.value_or("(none)"));
    set_active(c.active);
    EXPECT_EQ(describe(resolve(c.target, c.profile)), c.expected);
  }
}

TEST_F(Resolution, TextsTypedInASubdirectoryTryThatDirectoryFirst) {
  put("common/nvim/init.vim");  // ~/nvim/init.vim is managed as well
  stdfs::create_directories(home() / ".config");
  ScopedCwd cwd(home() / ".config");
  EXPECT_EQ(describe(resolve("nvim/init.vim", std::nullopt)),
            "file common nvim/init.vim @ common/nvim/init.vim");
  write_file(home() / ".config/nvim/init.vim", "");  // now the text names something here
  EXPECT_EQ(describe(resolve("nvim/init.vim", std::nullopt)),
            "file common .config/nvim/init.vim @ common/.config/nvim/init.vim");
  EXPECT_EQ(describe(resolve("./lua", std::nullopt)), "error: Target is not managed: .config/lua");
}

TEST_F(Resolution, ReadsTheStoreOnlyWhenAStepNeedsIt) {
  write_file(root() / ".kestl/profiles.json", "{\"active\": 1}");
  const auto no_target = resolve(std::nullopt, "a/b");
  ASSERT_TRUE(no_target);
  EXPECT_EQ(*no_target, TargetResolution{TargetResolution::NoTarget{}});

  EXPECT_EQ(describe(resolve(".bashrc", "no-profile")), "file common .bashrc @ common/.bashrc");
  EXPECT_EQ(describe(resolve("profiles/work/.bashrc", std::nullopt)),
            "file work .bashrc @ profiles/work/.bashrc");
  for (const auto& profile : {std::optional<std::string>(), std::optional<std::string>("work")}) {
    const auto broken = resolve(".bashrc", profile);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message(), "Failed to parse profiles file");
  }
}

TEST_F(Resolution, ResolvesEachTargetOnItsOwn) {
  Workspace workspace(repo());
  const auto both = resolve_targets(workspace, {".bashrc", "~/.bashrc"}, std::nullopt);
  ASSERT_TRUE(both);
  const TargetResolution common{
      TargetResolution::File{ManagedFile{"common", ".bashrc", root() / "common/.bashrc"}}};
  EXPECT_EQ(*both, (std::vector<TargetResolution>{common, common}));

  const auto none = resolve_targets(workspace, {}, "ghost");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  const auto failed =
      resolve_targets(workspace, {".bashrc", ".nothing", "/etc/hosts"}, std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "Target is not managed: .nothing");
}

// The scan reports normalised sources; a root spelled with a doubled separator still picks them.
TEST_F(Resolution, EffectiveFilesDoNotDependOnARedundantSeparatorInTheRoot) {
  set_active("work");
  repo::Repo doubled = repo();
  doubled.root = root().parent_path().string() + "//" + root().filename().string();
  Workspace plain(repo());
  Workspace spelled(doubled);
  const auto plain_files = plain.effective_files();
  const auto spelled_files = spelled.effective_files();
  ASSERT_TRUE(plain_files && spelled_files);
  ASSERT_EQ((*plain_files)->size(), 7U);
  EXPECT_EQ(**spelled_files, **plain_files);
}

TEST_F(Resolution, EffectiveFilesAreTheVariantsTheActiveProfileUses) {
  const std::vector<std::string> shared = {
      "common .bashrc @ common/.bashrc",
      "common .config/nvim/init.vim @ common/.config/nvim/init.vim",
      "common .config/nvim/lua/plugins.lua @ common/.config/nvim/lua/plugins.lua",
      "default .inputrc @ .inputrc",
      "common .old @ profiles/common/.old",
      "common .vimrc @ common/.vimrc",
  };
  const std::vector<std::string> work = {
      "work .bashrc @ profiles/work/.bashrc",
      "work .config/nvim/init.vim @ profiles/work/.config/nvim/init.vim",
      "common .config/nvim/lua/plugins.lua @ common/.config/nvim/lua/plugins.lua",
      "work .gitconfig @ profiles/work/.gitconfig",
      "default .inputrc @ .inputrc",
      "common .old @ profiles/common/.old",
      "common .vimrc @ common/.vimrc",
  };
  struct Case {
    std::optional<std::string> active;
    std::vector<std::string> expected;
  };
  const Case cases[] = {{{}, shared}, {"work", work}, {"ghost", shared}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.active.value_or("(none)"));
    set_active(c.active);
    Workspace workspace(repo());
    const auto effective = workspace.effective_files();
    ASSERT_TRUE(effective) << effective.error().message();
    EXPECT_EQ(show(**effective), c.expected);
  }

  write_file(root() / ".kestl/profiles.json", "[]");
  Workspace workspace(repo());
  const auto broken = workspace.effective_files();
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(), "Failed to parse profiles file");
}

}  // namespace
}  // namespace kestl::link
