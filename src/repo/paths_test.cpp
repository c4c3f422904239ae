/*
 * Table-driven tests of the lexical path functions, each row traced by its input. They pin how
 * normalize_path treats roots, repeated and trailing separators and surplus "..". They check
 * home_relative together with is_inside_home, compare_paths by sign along with path_less, and
 * path_starts_with at component boundaries.
 */
#include "repo/paths.hpp"

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace kestl::repo {
namespace {

TEST(NormalizePath, IsLexical) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // "..." and "..b" are ordinary names, not "..", and stay.
  const Case cases[] = {
      {"/home/u/dots/../.dotfiles", "/home/u/.dotfiles"},
      {"/..", "/"},
      {"/home/u/../../..", "/"},
      {"/", "/"},
      {"//home//u/", "/home/u"},
      {"/home/u/./a/./b/", "/home/u/a/b"},
      {"/a/b/../../c/..", "/"},
      {"a/b/..", "a"},
      {"../a", "../a"},
      {"a/../../b", "../b"},
      {"../../x/..", "../.."},
      {"./a", "a"},
      {"a/..", ""},
      {".", ""},
      {"", ""},
      {"/a/...", "/a/..."},
      {"/a/..b/c", "/a/..b/c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(normalize_path(c.input).native(), c.expected);
  }
}

TEST(HomeRelative, NeedsHomeAsAWholeComponentPrefix) {
  struct Case {
    std::string path;
    std::string home;
    std::optional<std::string> rel;
  };
  // HOME "/" holds every absolute path and an empty HOME holds none; escaping by ".." or a
  // relative path is outside.
  const Case cases[] = {
      {"/home/u/.bashrc", "/home/u", ".bashrc"},
      {"/home/u/.config/nvim/init.vim", "/home/u/", ".config/nvim/init.vim"},
      {"/home/u", "/home/u", ""},
      {"/home/u/", "/home/u", ""},
      {"/home/u/a/../b", "/home/u", "b"},
      {"/home/u/./.dotfiles/", "/home/./u", ".dotfiles"},
      {"/home/user/.bashrc", "/home/u", std::nullopt},
      {"/home/u2", "/home/u", std::nullopt},
      {"/home/u/../x", "/home/u", std::nullopt},
      {"/home", "/home/u", std::nullopt},
      {"home/u/.bashrc", "/home/u", std::nullopt},
      {"/etc/hosts", "/", "etc/hosts"},
      {"/etc/hosts", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " in " + c.home);
    const auto rel = home_relative(c.path, c.home);
    ASSERT_EQ(rel.has_value(), c.rel.has_value());
    EXPECT_EQ(is_inside_home(c.path, c.home), c.rel.has_value());
    if (rel) {
      EXPECT_EQ(rel->native(), *c.rel);
    }
  }
}

TEST(PathOrder, ComparesComponentByComponent) {
  struct Case {
    std::string a;
    std::string b;
    int sign;
  };
  // The last two rows differ at index 8, just after one eight-byte block, and at index 7, inside
  // it, covering both the block skip and the byte loop.
  const Case cases[] = {
      {"a/b", "a.b", -1},
      {".config/a", ".config-b", -1},
      {"a", "a/b", -1},
      {"a/b", "a/b", 0},
      {"b", "a/z", 1},
      {".bashrc", ".config/x", -1},
      {"é/x", "z", 1},
      {"", "a", -1},
      // Long shared leading runs, differing before, at and after an eight-byte boundary.
      {".local/share/app1/sub2/file3.conf", ".local/share/app1/sub2-x", -1},
      {".local/share/app1/sub2/file3.conf", ".local/share/app1/sub2/file3.conf", 0},
      {".config/nvim/lua/plugins", ".config/nvim/lua/plugins/init.lua", -1},
      {".config/b/x", ".config/a/x", 1},
      {"12345678/a", "12345678.a", -1},
      {"1234567/ab", "1234567-ab", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    const int r = compare_paths(c.a, c.b);
    // compare_paths returns a rank difference, so r is reduced to its sign.
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    EXPECT_EQ(path_less(c.a, c.b), c.sign < 0);
  }
}

TEST(PathStartsWith, NeedsWholeLeadingComponents) {
  struct Case {
    std::string path;
    std::string dir;
    bool starts;
  };
  // ".config-b" and "a.b" start with the text but not at a "/", so both fail.
  const Case cases[] = {
      {".config/nvim/init.vim", ".config", true},
      {".config/nvim/init.vim", ".config/nvim", true},
      {".config/nvim/init.vim", ".config/nvim/init.vim", true},
      {".config/nvim/init.vim", "", true},
      {".config-b/x", ".config", false},
      {".config", ".config/nvim", false},
      {".config/nvim", ".config/nv", false},
      {"a.b", "a", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " under " + c.dir);
    EXPECT_EQ(path_starts_with(c.path, c.dir), c.starts);
  }
}

}  // namespace
}  // namespace kestl::repo
