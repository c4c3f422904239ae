/*
 * Table tests for reading typed paths. expand_path is checked against a HOME string that need not
 * exist on disk. current_dir_in_home, resolve_user_path, home_candidates and read_target_text run
 * against the temporary HOME tree of test::HomeTree, with the current directory switched for each
 * case by ScopedCwd. split_repository_path and parse_profile_option are checked on plain strings
 * alone. SCOPED_TRACE names the input of each row, so a failing row can be identified.
 */
#include "repo/user_path.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "repo/profile_store.hpp"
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

using Paths = std::vector<stdfs::path>;

using UserPathTest = test::HomeTree;

TEST(ExpandPath, ExpandsHomeFormsAndAnchorsTheRestAtTheCurrentDirectory) {
  TempDir dir;
  ScopedEnv home("HOME", "/home/u");
  ScopedCwd cwd(dir.path());
  // The expected values for relative inputs are taken from the current directory the process
  // reports, not from dir.path(), so they match however that directory is spelled.
  const stdfs::path here = env::current_dir().value();

  struct Case {
    std::string input;
    stdfs::path expected;
  };
  // '~//etc' keeps the rest under HOME: the relative part of '/etc' is 'etc', giving /home/u/etc.
  // '~user', '$HOMEX', '${HOME}' and a '~' in mid-path are not HOME forms, so they are joined to
  // the current directory as literal names.
  const Case cases[] = {
      {"~", "/home/u"},
      {"$HOME", "/home/u"},
      {"~/", "/home/u"},
      {"$HOME/", "/home/u"},
      {"~/.dotfiles", "/home/u/.dotfiles"},
      {"~/dots/../.dotfiles", "/home/u/.dotfiles"},
      {"$HOME/dots", "/home/u/dots"},
      {"~//etc", "/home/u/etc"},
      // A "~/" typed twice means HOME once, as target paths read it.
      {"~/~/x", "/home/u/x"},
      {"/srv/./dots/", "/srv/dots"},
      {"dots", here / "dots"},
      {"../dots", here.parent_path() / "dots"},
      {"", here},
      {"~user/dots", here / "~user/dots"},
      {"$HOMEX/dir", here / "$HOMEX/dir"},
      {"${HOME}/dir", here / "${HOME}/dir"},
      {"a/~/b", here / "a/~/b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(expand_path(c.input), c.expected);
  }
}

TEST(ExpandPath, TakesHomeAsWritten) {
  TempDir dir;
  // HOME is normalised together with the path, so '/home/u/../v/' gives /home/v/x.
  ScopedEnv home("HOME", "/home/u/../v/");
  EXPECT_EQ(expand_path("~/x"), "/home/v/x");

  // A relative HOME yields a relative path, which is then joined to the current directory.
  ScopedEnv relative_home("HOME", "rel");
  ScopedCwd cwd(dir.path());
  EXPECT_EQ(expand_path("~/x"), env::current_dir().value() / "rel/x");
}

using CurrentDirInHome = UserPathTest;

TEST_F(CurrentDirInHome, IsTheCurrentDirectoryInsideHomeOnly) {
  stdfs::create_directories(home() / ".config");
  // The link lets a HOME given through it meet the real current directory, but only once both
  // paths are canonicalised.
  stdfs::create_symlink(home(), base() / "link");
  struct Case {
    stdfs::path cwd;
    stdfs::path home;
    std::optional<stdfs::path> expected;
  };
  // With HOME given as base/link and the current directory at home/.config, the prefix test fails.
  // The canonical paths leave the rest '.config', so the result is rebuilt as base/link/.config. A
  // HOME that does not exist cannot be canonicalised and gives nothing.
  const Case cases[] = {
      {home() / ".config", home(), home() / ".config"},
      {home(), home(), home()},
      {home() / ".config", home().string() + "/./", home() / ".config"},
      {base() / "elsewhere", home(), std::nullopt},
      {base(), home(), std::nullopt},
      // HOME reached through a link: the result is rebuilt under HOME as given.
      {home() / ".config", base() / "link", base() / "link/.config"},
      {home(), base() / "link", base() / "link"},
      {home(), base() / "missing", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cwd.string() + " with HOME " + c.home.string());
    ScopedCwd cwd(c.cwd);
    EXPECT_EQ(current_dir_in_home(c.home), c.expected);
  }
}

using ResolveUserPath = UserPathTest;

TEST_F(ResolveUserPath, ReadsHomeFormsAbsolutePathsAndTextsRelativeToWhereTheyAreTyped) {
  write_file(home() / ".config/nvim/init.vim", "");
  struct Case {
    stdfs::path cwd;
    std::string text;
    stdfs::path expected;
  };
  const stdfs::path config = home() / ".config";
  const stdfs::path outside = base() / "elsewhere";
  // 'nvim/init.vim' exists under ~/.config and is read there, while '.bashrc' does not and falls
  // back to HOME. Outside HOME the current directory is never used, not even for './x'. '$HOME/'
  // is removed only once, unlike a repeated '~/'.
  const Case cases[] = {
      {config, "~", home()},
      {config, "$HOME", home()},
      {config, "~/", home()},
      {config, "~/~/~/x", home() / "x"},
      {config, "~//etc", home() / "etc"},
      {config, "~/a/../b", home() / "b"},
      {config, "$HOME/x", home() / "x"},
      {config, "$HOME/$HOME/x", home() / "$HOME/x"},
      {config, "~user/x", home() / "~user/x"},
      {config, "$HOMEX", home() / "$HOMEX"},
      {config, "/etc/hosts", "/etc/hosts"},
      {config, "/a/./b/../c", "/a/c"},
      {config, "./x", config / "x"},
      {config, "../x", home() / "x"},
      {config, "nvim/init.vim", config / "nvim/init.vim"},
      {config, "nvim", config / "nvim"},
      {config, ".bashrc", home() / ".bashrc"},
      {config, "", config},
      {home(), "./x", home() / "x"},
      {outside, "./x", home() / "x"},
      {outside, "nvim/init.vim", home() / "nvim/init.vim"},
      {outside, "", home()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.text + "' typed in " + c.cwd.string());
    ScopedCwd cwd(c.cwd);
    EXPECT_EQ(resolve_user_path(c.text, home()), c.expected);
  }
}

using HomeCandidates = UserPathTest;

TEST_F(HomeCandidates, ListsEachReadingOnceBestFirst) {
  write_file(home() / ".config/nvim/init.vim", "");
  const stdfs::path config = home() / ".config";
  const stdfs::path outside = base() / "elsewhere";
  const std::optional<Paths> outside_home;  // "prefix not found"
  struct Case {
    stdfs::path cwd;
    std::string text;
    std::optional<Paths> expected;
  };
  // 'missing/file' names nothing in ~/.config, so the HOME reading comes first and the
  // current-directory reading second. '../x' typed in ~/.config reads as x, while its HOME reading
  // climbs out and is dropped. '../../x' leaves HOME in the first reading and fails. The sibling
  // directory named home plus '2' shares HOME's prefix but is not inside HOME.
  const Case cases[] = {
      {config, "nvim/init.vim", Paths{".config/nvim/init.vim", "nvim/init.vim"}},
      {outside, "nvim/init.vim", Paths{"nvim/init.vim"}},
      {config, "missing/file", Paths{"missing/file", ".config/missing/file"}},
      {config, "./x", Paths{".config/x", "x"}},
      {config, "~/.bashrc", Paths{".bashrc"}},
      {config, "~", Paths{""}},
      {home(), ".bashrc", Paths{".bashrc"}},
      {home(), "a//b/./c/", Paths{"a/b/c"}},
      // Under HOME "../x" leaves it; only the reading from ~/.config remains.
      {config, "../x", Paths{"x"}},
      {config, "../../x", outside_home},
      {home(), "../x", outside_home},
      {outside, "../x", outside_home},
      {config, "/etc/hosts", outside_home},
      {config, home().string() + "2/.bashrc", outside_home},
      {config, home().string() + "/.bashrc", Paths{".bashrc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.text + "' typed in " + c.cwd.string());
    ScopedCwd cwd(c.cwd);
    const auto candidates = home_candidates(home(), c.text);
    if (c.expected) {
      ASSERT_TRUE(candidates) << candidates.error().message();
      EXPECT_EQ(*candidates, *c.expected);
    } else {
      ASSERT_FALSE(candidates);
      EXPECT_EQ(candidates.error().message(), "prefix not found");
    }
  }
}

TEST(SplitRepositoryPath, StripsRootAndStoragePrefix) {
  struct Case {
    stdfs::path path;
    stdfs::path expected;
  };
  // A lone storage name, or 'profiles/<name>' with nothing after it, is too short to split and
  // comes back normalised. '/r2' is not under '/r', so its names are read from the start and
  // select no storage.
  const Case cases[] = {
      {"/r/common/.bashrc", ".bashrc"},
      {"/r/profiles/work/.config/app/x.toml", ".config/app/x.toml"},
      {"/r/no-profile/x", "x"},
      {"no profile/x", "x"},
      {"no_profile/x", "x"},
      {"/r/./common//x/", "x"},
      {"profiles/work/.bashrc", ".bashrc"},
      {"/r/.vimrc", ".vimrc"},
      // Too few names to hold a storage and a file: the normalised path itself.
      {"/r/common", "common"},
      {"common", "common"},
      {"profiles/work", "profiles/work"},
      {"/r", ""},
      // Outside the root the names are read all the same.
      {"/r2/common/x", "/r2/common/x"},
      {"/r/../common/x", "x"},
      {".config/./nvim/", ".config/nvim"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(split_repository_path("/r", c.path), c.expected);
  }
}

using ReadTargetText = UserPathTest;

TEST_F(ReadTargetText, TakesOffTheRootAndTheStorageOfRepositoryPaths) {
  struct Case {
    std::string text;
    TargetText expected;
  };
  const std::optional<Storage> none;
  const Storage common = Storage::no_profile();
  const Storage work = Storage::named("work");
  // Relative texts and texts inside the root are split, and other texts are kept as typed.
  // 'common' alone is a lone name, and '~/common/.bashrc' lies outside the root. 'profiles/work'
  // alone fills whole_storage and keeps the path as home_text. '~/.dotfiles', the root itself,
  // gives an empty home_text.
  const Case cases[] = {
      // HOME paths, as typed.
      {".bashrc", {".bashrc", none, none}},
      {"./.config/x", {"./.config/x", none, none}},
      {"~/.bashrc", {"~/.bashrc", none, none}},
      {"~", {"~", none, none}},
      {"/etc/common/x", {"/etc/common/x", none, none}},
      {"~/common/.bashrc", {"~/common/.bashrc", none, none}},
      // A lone name is a HOME name even when it spells a storage.
      {"common", {"common", none, none}},
      {"no-profile", {"no-profile", none, none}},
      // Relative repository paths.
      {"common/.bashrc", {".bashrc", common, none}},
      {"./common//.config/x/", {".config/x", common, none}},
      {"no profile/.bashrc", {".bashrc", common, none}},
      {"profiles/work/.bashrc", {".bashrc", work, none}},
      {"profiles/no_profile/.bashrc", {".bashrc", common, none}},
      {"profiles/work", {"profiles/work", none, work}},
      // Paths written inside the root, in every anchored form.
      {"~/.dotfiles/common/.bashrc", {".bashrc", common, none}},
      {"~/~/.dotfiles/common/.bashrc", {".bashrc", common, none}},
      {"$HOME/.dotfiles/profiles/work/.bashrc", {".bashrc", work, none}},
      {root().string() + "/profiles/work/.config/x", {".config/x", work, none}},
      {root().string() + "/.vimrc", {".vimrc", none, none}},
      {"~/.dotfiles/profiles/work", {"profiles/work", none, work}},
      {"~/.dotfiles", {"", none, none}},
  };
  const ScopedCwd cwd(home());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_target_text(root(), home(), c.text), c.expected);
  }
}

TEST(ProfileOption, ValidatesTheNameAndSelectsItsStorage) {
  // The shared tail of every refusal message; the refused value sits between 'Invalid profile name
  // '' and this tail.
  const std::string invalid = "'. Use a single name without path separators.";
  struct Case {
    std::string value;
    std::optional<Storage> expected;  // nothing: refused
  };
  // 'ghost' is accepted because only the name is checked. common, no-profile, 'no profile' and
  // no_profile all select the shared storage, and 'default' selects the root. A name with a
  // separator, '..', a leading space and the empty name all get the same refusal.
  const Case cases[] = {
      {"work", Storage::named("work")},
      {"ghost", Storage::named("ghost")},  // the store is not read
      {"common", Storage::no_profile()},
      {"no-profile", Storage::no_profile()},
      {"no profile", Storage::no_profile()},
      {"no_profile", Storage::no_profile()},
      {"default", Storage::root()},
      {"a/b", std::nullopt},
      {"work/", std::nullopt},
      {"..", std::nullopt},
      {" work", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.value + "'");
    const Result<Storage> storage = parse_profile_option(c.value);
    if (c.expected) {
      ASSERT_TRUE(storage) << storage.error().message();
      EXPECT_EQ(*storage, *c.expected);
    } else {
      ASSERT_FALSE(storage);
      EXPECT_EQ(storage.error().message(), "Invalid profile name '" + c.value + invalid);
    }
  }
}

}  // namespace
}  // namespace kestl::repo
