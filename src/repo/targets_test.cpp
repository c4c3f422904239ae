/*
 * Tests target resolution against a small repository fixture. Resolution fills a temporary root
 * with shared files, profile variants, legacy root files and the repository's own files. Each case
 * then writes the active profile into the store and compares the results of resolve_target,
 * resolve_targets, effective_files, the rel visitors and repository_files with expected values.
 * show and describe turn each outcome into one line of text, so a single table can mix files,
 * directories and errors. Every case calls set_active itself, so no case depends on the active
 * profile an earlier case left behind.
 */
#include "repo/targets.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "repo/paths.hpp"
#include "repo/profile_store.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace kestl::repo {
namespace {

namespace stdfs = std::filesystem;
using test::ScopedCwd;
using test::write_file;

using Paths = std::vector<stdfs::path>;

// A HOME with its repository, and ways to reach and fill the repository.
class HomeTest : public test::HomeTree {
 protected:
  // Builds a new Repo on each call from a default Config and the fixture's root and HOME, so a
  // test can copy it and change a field, as the doubled-separator test does with root, without
  // affecting later calls.
  Repo repo() const { return Repo{Config{}, root(), home()}; }
  // The content is the repository path itself, so every fixture file is non-empty and no two files
  // hold the same content.
  void put(const stdfs::path& in_repo) const { write_file(root() / in_repo, in_repo.string()); }
};

// A repository with shared files, two profiles, legacy files and the repository's own files;
// the current directory is HOME unless a test says otherwise.
class Resolution : public HomeTest {
 protected:
  // The groups of files serve different cases. common/ holds the shared files and profiles/work
  // and profiles/laptop hold the variants. The root .vimrc and .inputrc are legacy files, and the
  // root .vimrc is shadowed by common/.vimrc. profiles/common/.old is the legacy shared storage.
  // .gitignore and .git/config belong to the repository and must never resolve.
  Resolution() {
    for (const char* file : {"common/.bashrc", "profiles/work/.bashrc",
                             "profiles/laptop/.gitconfig", "profiles/work/.gitconfig",
                             "common/.config/nvim/init.vim", "common/.config/nvim/lua/plugins.lua",
                             "profiles/work/.config/nvim/init.vim", "common/.vimrc", ".vimrc",
                             ".inputrc", "profiles/common/.old", ".gitignore", ".git/config"}) {
      put(file);
    }
    // Writes a valid store even for tests that never call set_active, so every step that reads the
    // profiles file finds one it can parse.
    set_active(std::nullopt);
  }

  // Rewrites the whole store with the profiles work and laptop and the given active name. That
  // name may be one the store lacks, such as 'ghost'. When the save fails, ASSERT_TRUE returns
  // from this helper only, so the test records the failure and carries on.
  void set_active(std::optional<std::string> active) const {
    ASSERT_TRUE(save_profiles(root(), Profiles{std::move(active), {{"work", {}}, {"laptop", {}}}}));
  }

  // "<profile> <rel> @ <source in the repository>"
  std::string show(const ManagedFile& f) const {
    // home_relative is used here against the root, so sources read as 'profiles/work/.bashrc'. A
    // source outside the root is shown in full.
    return f.profile + " " + f.rel + " @ " +
           home_relative(f.source, root()).value_or(f.source).string();
  }

  std::vector<std::string> show(const std::vector<ManagedFile>& files) const {
    std::vector<std::string> shown;
    for (const auto& f : files) {
      shown.push_back(show(f));
    }
    return shown;
  }

  // The outcome as text, so that a table can hold files, directories and errors alike.
  std::string describe(const Result<TargetResolution>& resolution) const {
    // A failed result keeps only its message, so the cases compare error text exactly, line breaks
    // and tips included.
    if (!resolution) {
      return "error: " + resolution.error().message();
    }
    // Any outcome alternative other than File or Directory falls through to 'no target'.
    if (const auto* found = std::get_if<TargetResolution::File>(&resolution->outcome)) {
      return "file " + show(found->file);
    }
    if (const auto* dir = std::get_if<TargetResolution::Directory>(&resolution->outcome)) {
      // The label is shown as the directory target was given, so '~/.config/nvim/' keeps its
      // trailing slash, and the files appear in the order the result lists them.
      std::string text = "directory " + dir->label + ":";
      for (const auto& f : dir->files) {
        text += " [" + show(f) + "]";
      }
      return text;
    }
    return "no target";
  }

 private:
  // Members are built before the constructor body runs. HOME is therefore already the current
  // directory while the fixture puts its files and while every case runs, and the previous
  // directory comes back when the fixture is destroyed.
  ScopedCwd cwd_{home()};
};

TEST_F(Resolution, FindsTheFileEachTargetNames) {
  // The ambiguity message ends in a space because the hint after it depends on whether an active
  // profile exists, so the cases append the hint themselves.
  const std::string ambiguous =
      "error: File '.gitconfig' is ambiguous \u2014 exists in profiles: laptop, work. ";
  // active is written to the store before the case runs. profile is the --profile value and stays
  // empty when the option is not given.
  struct Case {
    std::optional<std::string> active;
    std::string target;
    std::optional<std::string> profile;
    std::string expected;
  };
  // A worked example: '.bashrc' with 'work' active resolves to profiles/work/.bashrc, because that
  // profile's variant beats common. With 'ghost' active no ghost variant exists, so common/.bashrc
  // is used. '.gitconfig' exists only in laptop and work, so with no active profile, or with
  // 'ghost', neither variant is in use and the target is ambiguous.
  const Case cases[] = {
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
    // The store is rewritten for every case, including cases whose active profile is empty.
    set_active(c.active);
    EXPECT_EQ(describe(resolve_target(repo(), c.target, c.profile)), c.expected);
  }
}

TEST_F(Resolution, DirectoriesStandForTheFilesBelowThem) {
  struct Case {
    std::optional<std::string> active;
    std::string target;
    std::optional<std::string> profile;
    std::string expected;
  };
  // A directory target collects every managed file below it. With 'work' active, work's init.vim
  // replaces the common one file by file, while plugins.lua stays common. --profile work narrows
  // the result to that storage, so plugins.lua, which only common holds, drops out.
  const Case cases[] = {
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
    EXPECT_EQ(describe(resolve_target(repo(), c.target, c.profile)), c.expected);
  }
}

// A relative text typed in ~/.config is read there first only when it names something there.
// Otherwise the reading under HOME comes first.
TEST_F(Resolution, TextsTypedInASubdirectoryTryThatDirectoryFirst) {
  // Makes ~/nvim/init.vim managed, so the HOME reading of 'nvim/init.vim' finds a file before
  // ~/.config/nvim exists.
  put("common/nvim/init.vim");  // ~/nvim/init.vim is managed as well
  stdfs::create_directories(home() / ".config");
  ScopedCwd cwd(home() / ".config");
  EXPECT_EQ(describe(resolve_target(repo(), "nvim/init.vim", std::nullopt)),
            "file common nvim/init.vim @ common/nvim/init.vim");
  // It is the file in HOME, not one in the repository, that changes the reading, because the
  // current-directory reading is only preferred when something exists there.
  write_file(home() / ".config/nvim/init.vim", "");  // now the text names something here
  EXPECT_EQ(describe(resolve_target(repo(), "nvim/init.vim", std::nullopt)),
            "file common .config/nvim/init.vim @ common/.config/nvim/init.vim");
  // A './' prefix is always read under the current directory, so the first reading is .config/lua.
  // Neither reading is managed, and the error names that first reading.
  EXPECT_EQ(describe(resolve_target(repo(), "./lua", std::nullopt)),
            "error: Target is not managed: .config/lua");
}

TEST_F(Resolution, ReadsTheStoreOnlyWhenAStepNeedsIt) {
  // Writes a store that fails to parse, so any step that reads it fails with 'Failed to parse
  // profiles file'.
  write_file(root() / ".kestl/profiles.json", "{\"active\": 1}");
  // With no target the result is NoTarget, even though 'a/b' is an invalid name and the store is
  // broken. Neither the option nor the store is checked in that case.
  const auto no_target = resolve_target(repo(), std::nullopt, "a/b");
  ASSERT_TRUE(no_target);
  EXPECT_EQ(*no_target, TargetResolution{TargetResolution::NoTarget{}});

  // 'no-profile' selects the shared storage without any lookup in the store.
  EXPECT_EQ(describe(resolve_target(repo(), ".bashrc", "no-profile")),
            "file common .bashrc @ common/.bashrc");
  // A repository path names its own storage, so no active profile is read.
  EXPECT_EQ(describe(resolve_target(repo(), "profiles/work/.bashrc", std::nullopt)),
            "file work .bashrc @ profiles/work/.bashrc");
  // A bare HOME name needs the store in both cases: without --profile for the active profile, and
  // with 'work' to check that the profile exists. Both therefore fail on the broken file.
  for (const auto& profile : {std::optional<std::string>(), std::optional<std::string>("work")}) {
    const auto broken = resolve_target(repo(), ".bashrc", profile);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message(), "Failed to parse profiles file");
  }
}

TEST_F(Resolution, ResolvesEachTargetOnItsOwn) {
  // The two spellings name the same file and are resolved separately. Both entries are kept, not
  // merged.
  const auto both = resolve_targets(repo(), {".bashrc", "~/.bashrc"}, std::nullopt);
  ASSERT_TRUE(both);
  const TargetResolution common{
      TargetResolution::File{ManagedFile{"common", ".bashrc", root() / "common/.bashrc"}}};
  EXPECT_EQ(*both, (std::vector<TargetResolution>{common, common}));

  // An empty list succeeds with no entries and never checks 'ghost' against the store.
  const auto none = resolve_targets(repo(), {}, "ghost");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  // The error is the one for .nothing, the first target that fails. /etc/hosts would have failed
  // with 'prefix not found'.
  const auto failed = resolve_targets(repo(), {".bashrc", ".nothing", "/etc/hosts"}, std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "Target is not managed: .nothing");
}

// The scan reports normalised sources; a root spelled with a doubled separator still picks them.
TEST_F(Resolution, EffectiveFilesDoNotDependOnARedundantSeparatorInTheRoot) {
  set_active("work");
  Repo doubled = repo();
  // Spells the same root as '<parent>//<name>', with one separator too many.
  doubled.root = root().parent_path().string() + "//" + root().filename().string();
  const auto plain = effective_files(repo());
  const auto spelled = effective_files(doubled);
  ASSERT_TRUE(plain && spelled);
  // Seven files with 'work' active, the same list the next test spells out.
  ASSERT_EQ(plain->size(), 7U);
  EXPECT_EQ(*spelled, *plain);
}

TEST_F(Resolution, EffectiveFilesAreTheVariantsTheActiveProfileUses) {
  // These are the shared files, ordered by rel. common wins over the root's .vimrc, and the legacy
  // .inputrc and profiles/common/.old fill the gaps. laptop's and work's .gitconfig stay out
  // because neither profile is in use.
  const std::vector<std::string> shared = {
      "common .bashrc @ common/.bashrc",
      "common .config/nvim/init.vim @ common/.config/nvim/init.vim",
      "common .config/nvim/lua/plugins.lua @ common/.config/nvim/lua/plugins.lua",
      "default .inputrc @ .inputrc",
      "common .old @ profiles/common/.old",
      "common .vimrc @ common/.vimrc",
  };
  // 'work' replaces .bashrc and nvim/init.vim and adds .gitconfig. The list stays ordered by rel,
  // not grouped by storage.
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
  // 'ghost' is active but missing from the store, and it yields the same list as no active
  // profile.
  const Case cases[] = {{{}, shared}, {"work", work}, {"ghost", shared}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.active.value_or("(none)"));
    set_active(c.active);
    const auto effective = effective_files(repo());
    ASSERT_TRUE(effective) << effective.error().message();
    EXPECT_EQ(show(*effective), c.expected);
  }

  // '[]' parses as JSON but is not an object, and effective_files then fails with the parse error.
  write_file(root() / ".kestl/profiles.json", "[]");
  const auto broken = effective_files(repo());
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(), "Failed to parse profiles file");
}

TEST_F(Resolution, EachScannedRelIsVisitedAsOverTheWholeScan) {
  // Each rel as visited: "rel -> source", or "rel -> none" when no variant is effective.
  using Visits = std::vector<std::string>;
  // The inner lambda captures the list by reference, so the list must outlive the visitor.
  auto recorder = [](Visits& visits) {
    return [&visits](const std::string& rel, const ManagedFile* effective) {
      visits.push_back(rel + " -> " + (effective ? effective->source : "none"));
      return Result<void>();
    };
  };
  for (const std::optional<std::string>& active :
       {std::optional<std::string>(), std::optional<std::string>("work")}) {
    SCOPED_TRACE(active.value_or("(none)"));
    const auto files = scan_repository(root());
    ASSERT_TRUE(files);
    Visits listed;
    Visits scanned;
    // Receives the rel count that for_each_scanned_rel passes to its first callback. The check
    // below compares it with the number of visits.
    std::size_t told = 0;
    ASSERT_TRUE(for_each_rel(root(), active, *files, recorder(listed)));
    ASSERT_TRUE(for_each_scanned_rel(
        root(), active, [&](std::size_t rels) { told = rels; }, recorder(scanned)));
    // The fixture holds seven distinct rels. A rel such as .gitconfig, which has no variant in use
    // when no profile is active, is visited with 'none' rather than skipped.
    EXPECT_GE(listed.size(), 7U);
    // Scanning inside for_each_scanned_rel must produce the same visits, in the same order, as
    // scanning first and passing the files to for_each_rel.
    EXPECT_EQ(scanned, listed);
    EXPECT_EQ(told, listed.size());
  }

  int visited = 0;
  // The second visit returns 'stop'. The walk returns that error unchanged and makes no third
  // visit.
  const Result<void> stopped = for_each_scanned_rel(
      root(), std::nullopt, [](std::size_t) {},
      [&](const std::string&, const ManagedFile*) {
        return ++visited == 2 ? Result<void>(Error("stop")) : Result<void>();
      });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message(), "stop");
  EXPECT_EQ(visited, 2);
}

TEST_F(Resolution, RepositoryFilesAreOrderedByProfileThenRepositoryPath) {
  // These two paths test the sort. '-' comes before '/' in character order, yet common/.config/a
  // is listed before common/.config-b, so paths are compared name by name rather than as plain
  // strings.
  put("common/.config-b");
  put("common/.config/a");
  const auto listed = repository_files(repo());
  ASSERT_TRUE(listed) << listed.error().message();
  std::vector<std::string> shown;
  for (const auto& entry : *listed) {
    // Each entry's source must be the root joined with its repository path.
    EXPECT_EQ(entry.file.source, root() / entry.repo_rel);
    shown.push_back(entry.file.profile + " " + entry.repo_rel.string());
  }
  // Entries are ordered by profile name: common, then default, laptop and work.
  // profiles/common/.old counts as common. .gitignore and .git/config are absent.
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "common common/.bashrc",
                       "common common/.config/a",
                       "common common/.config/nvim/init.vim",
                       "common common/.config/nvim/lua/plugins.lua",
                       "common common/.config-b",
                       "common common/.vimrc",
                       "common profiles/common/.old",
                       "default .inputrc",
                       "default .vimrc",
                       "laptop profiles/laptop/.gitconfig",
                       "work profiles/work/.bashrc",
                       "work profiles/work/.config/nvim/init.vim",
                       "work profiles/work/.gitconfig",
                   }));
}

}  // namespace
}  // namespace kestl::repo
