/*
 * Tests the group store against a fresh temporary HOME with the repository root at HOME/dots. The
 * GroupStore fixture gives each test its own Repo, plus with_paths, which turns {home}, {root} and
 * {above} placeholders into real paths so that expected members can name absolute locations. The
 * tests cover the normalised form of members, the inside-HOME check, lenient reading, parse errors
 * with their positions, the read error for bytes that are not UTF-8, the exact saved layout with a
 * round trip through load_groups, and each way saving can fail.
 */
#include "repo/group_store.hpp"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "util/fs.hpp"

namespace kestl::repo {
namespace {

namespace stdfs = std::filesystem;
using test::TempDir;
using test::write_file;

// A HOME inside a fresh temporary directory with the repository at HOME/dots; neither is created.
class GroupStore : public ::testing::Test {
 protected:
  // Repo takes a default Config, the root and HOME in that order; none of these directories exist
  // yet, so each test sees only what load and save create.
  GroupStore() : repo_{Config{}, dir_.path() / "home/dots", dir_.path() / "home"} {}

  const Repo& repo() const { return repo_; }
  stdfs::path file() const { return repo_.root / ".kestl/groups.json"; }
  // value_or turns a missing or unreadable file into a marker text, so a comparison fails instead
  // of the test stopping.
  std::string saved_bytes() const { return fs::read_file(file()).value_or("<unreadable>"); }
  // The text with {home}, {root} and {above} replaced by HOME, the repository root and the
  // directory that holds HOME.
  std::string with_paths(std::string text) const {
    const std::pair<std::string, std::string> names[] = {
        {"{home}", repo_.home.string()},
        {"{root}", repo_.root.string()},
        {"{above}", repo_.home.parent_path().string()},
    };
    for (const auto& [name, value] : names) {
      // The search restarts from the beginning after each replacement, so every occurrence of a
      // placeholder is replaced, not only the first.
      for (auto at = text.find(name); at != std::string::npos; at = text.find(name)) {
        text.replace(at, name.size(), value);
      }
    }
    return text;
  }

 private:
  TempDir dir_;
  Repo repo_;
};

TEST_F(GroupStore, MissingFileReadsAsNoGroupsAndCreatesNothing) {
  const auto loaded = load_groups(repo());
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(*loaded, Groups{});
  // A missing file must not lead load_groups to create the control directory.
  EXPECT_FALSE(fs::exists(repo().root / ".kestl"));
}

TEST_F(GroupStore, MembersAreBroughtIntoOneForm) {
  struct Case {
    std::string text;
    std::string member;
  };
  // Each text is normalised after placeholders are filled in, e.g. "{root}/profiles/work/.bashrc"
  // loses the root and "profiles/work" to give ".bashrc", and "~" gives the empty member, which
  // member_inside_home rejects.
  const Case cases[] = {
      {".bashrc", ".bashrc"},
      {"./.config//nvim/", ".config/nvim"},
      {"~/.bashrc", ".bashrc"},
      {"~/~/.bashrc", ".bashrc"},
      {"$HOME/.config/nvim", ".config/nvim"},
      {"{home}/.bashrc", ".bashrc"},
      {"common/.bashrc", ".bashrc"},
      {"no-profile/.bashrc", ".bashrc"},
      {"profiles/work/.config/nvim/init.lua", ".config/nvim/init.lua"},
      {"{root}/common/.bashrc", ".bashrc"},
      {"{root}/profiles/work/.bashrc", ".bashrc"},
      {"~/dots/common/.bashrc", ".bashrc"},
      {"{root}/.bashrc", ".bashrc"},
      // One name alone is a HOME path, not a storage.
      {"common", "common"},
      {"profiles/work", "profiles/work"},
      // A home path that merely looks like ~ stays literal.
      {"~user/.bashrc", "~user/.bashrc"},
      {"a\xff", "a\uFFFD"},
      // Texts that lead out of HOME keep showing it.
      {"../outside", "../outside"},
      {"common/../../outside", "../outside"},
      {"/etc/hosts", "/etc/hosts"},
      {"~/../outside", "{above}/outside"},
      {"~", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(normalize_member(repo(), with_paths(c.text)), with_paths(c.member));
  }
}

TEST(GroupMembers, OnlyPathsStrictlyInsideHomeAreUsable) {
  struct Case {
    std::string member;
    bool inside;
  };
  // Only a whole ".." component leads out of HOME, so "a..b" counts as inside.
  const Case cases[] = {
      {".bashrc", true},  {".config/nvim/init.lua", true},
      {"a..b", true},     {"", false},
      {"..", false},      {"../x", false},
      {"../../x", false}, {"/etc/hosts", false},
      {"/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    EXPECT_EQ(member_inside_home(c.member), c.inside);
  }
}

TEST_F(GroupStore, ReadsLenientlyAndNormalisesEveryMember) {
  struct Case {
    std::string text;
    Groups expected;
  };
  // The third case shows that keys other than "groups", even a nested "groups", are passed over;
  // the fourth shows "~/.bashrc", "common/.bashrc" and ".bashrc" collapsing into one member.
  const Case cases[] = {
      {"{}", Groups{}},
      {R"({"groups": {}})", Groups{}},
      {R"({"version": 2, "groups": {"dev": []}, "other": [1, {"groups": 2}]})",
       Groups{{{"dev", {}}}}},
      {R"({"groups": {"dev": ["~/.bashrc", "common/.bashrc", ".vimrc", ".bashrc"],
                      "b": ["$HOME/.b", "{root}/profiles/w/.a"]}})",
       Groups{{{"dev", {".bashrc", ".vimrc"}}, {"b", {".a", ".b"}}}}},
      // Ordered by bytes: "B" < "a" < "é", ".config/a" < ".config-b" < ".config/b".
      {R"({"groups": {"é": [".config/b", ".config-b", ".config/a"], "a": [], "B": []}})",
       Groups{{{"B", {}}, {"a", {}}, {"é", {".config-b", ".config/a", ".config/b"}}}}},
      // The same name in different objects is no duplicate.
      {R"({"groups": {"a": ["x"], "b": ["x"]}, "a": 1})", Groups{{{"a", {"x"}}, {"b", {"x"}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write_file(file(), with_paths(c.text));
    const auto loaded = load_groups(repo());
    // On failure, prints the first cause, which carries the underlying reason rather than the
    // context message.
    ASSERT_TRUE(loaded) << loaded.error().causes().at(0);
    EXPECT_EQ(*loaded, c.expected);
  }
}

TEST_F(GroupStore, MalformedDocumentsFailWithThePlaceOfTheProblem) {
  struct Case {
    std::string text;
    std::string cause;
  };
  // Each cause names the problem, the place built by the shapes, and the line and column, while
  // the error's message stays "Failed to parse groups file".
  const Case cases[] = {
      {"{\"groups\": {\"dev\": [],\n \"dev\": []}}", "duplicate field `dev` at line 2, column 6"},
      {R"({"groups": {}, "groups": {}})", "duplicate field `groups` at line 1, column 23"},
      {R"({"groups": []})",
       "invalid type: array, expected an object for `groups` at line 1, column 12"},
      {R"({"groups": null})",
       "invalid type: null, expected an object for `groups` at line 1, column 15"},
      {R"({"groups": {"dev": ".bashrc"}})",
       "invalid type: string \".bashrc\", expected an array of strings for group `dev` at line 1, "
       "column 28"},
      {R"({"groups": {"dev": [".a", 7]}})",
       "invalid type: number `7`, expected a string for a member of group `dev` at line 1, column "
       "27"},
      {R"({"groups": {"dev": [null]}})",
       "invalid type: null, expected a string for a member of group `dev` at line 1, column 24"},
      {R"([{"dev": []}])",
       "invalid type: array, expected an object for the document at line 1, column 1"},
      {"{\"groups\": {}} {}",
       "parse error at line 1, column 16: syntax error while parsing value - unexpected '{'; "
       "expected end of input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write_file(file(), c.text);
    const auto loaded = load_groups(repo());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message(), "Failed to parse groups file");
    EXPECT_EQ(loaded.error().causes(), std::vector<std::string>{c.cause});
    EXPECT_EQ(saved_bytes(), c.text);  // reading never rewrites
  }
}

TEST_F(GroupStore, BytesThatAreNotUtf8AreAReadError) {
  // The invalid byte sits inside a group name, yet it is reported while reading, before any
  // parsing.
  write_file(file(), "{\"groups\": {\"d\xFF\": []}}");
  const auto loaded = load_groups(repo());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message(), "Failed to read groups file");
  EXPECT_EQ(loaded.error().causes(),
            std::vector<std::string>{"stream did not contain valid UTF-8"});
}

TEST_F(GroupStore, SavesTheExactLayout) {
  struct Case {
    const char* name;
    Groups groups;
    std::string bytes;
  };
  // Names are ordered by bytes ("Empty" before "dev" before "é"), quotes inside a name are
  // escaped, an empty group is written as [] and the text ends without a newline.
  const Case cases[] = {
      {"empty", Groups{}, "{\n  \"groups\": {}\n}"},
      {"filled",
       Groups{{{"dev", {".bashrc", ".config/nvim/init.lua"}}, {"Empty", {}}, {"é \"q\"", {"ü"}}}},
       "{\n  \"groups\": {\n    \"Empty\": [],\n"
       "    \"dev\": [\n      \".bashrc\",\n      \".config/nvim/init.lua\"\n    ],\n"
       "    \"é \\\"q\\\"\": [\n      \"ü\"\n    ]\n  }\n}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(save_groups(repo(), c.groups));
    EXPECT_EQ(saved_bytes(), c.bytes);
    // The fallback holds a group named "?", so a failed load can never compare equal to the
    // expected groups.
    EXPECT_EQ(load_groups(repo()).value_or(Groups{{{"?", {}}}}), c.groups);
  }
  // The write goes through a temporary file that does not stay behind.
  std::vector<stdfs::path> control;
  for (const auto& entry : stdfs::directory_iterator(repo().root / ".kestl")) {
    control.push_back(entry.path().filename());
  }
  // Only groups.json remains, so the temporary file used by the atomic write has been removed.
  EXPECT_EQ(control, std::vector<stdfs::path>{"groups.json"});
}

TEST_F(GroupStore, SaveFailures) {
  // A name that is not UTF-8 cannot be written as JSON; nothing is written then.
  auto saved = save_groups(repo(), Groups{{{"d\xFF", {}}}});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "Failed to serialize groups");
  // The control directory may already exist at this point, since it is created before rendering;
  // only the groups file must be absent.
  EXPECT_FALSE(fs::exists(file()));

  // A directory where the groups file belongs makes the atomic write fail.
  stdfs::create_directories(file());
  saved = save_groups(repo(), Groups{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "Failed to write groups file");
  EXPECT_EQ(saved.error().causes(), std::vector<std::string>{"Is a directory"});

  TempDir other;
  // A regular file where the root should be makes creating <root>/.kestl fail with "Not a
  // directory".
  write_file(other.path() / "dots", "a file where the root should be");
  saved = save_groups(Repo{Config{}, other.path() / "dots", other.path()}, Groups{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "Failed to create groups directory");
  EXPECT_EQ(saved.error().causes(), std::vector<std::string>{"Not a directory"});
}

}  // namespace
}  // namespace kestl::repo
