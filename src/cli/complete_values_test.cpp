/*
 * Checks the hidden completion entry point with table-driven cases, each labelled by SCOPED_TRACE.
 * The tests cover which argument lists parse_value_query accepts or rejects, and whether
 * query_name's names read back through the parser. They also check how home_path_spellings follows
 * the typed word and current directory, how next_parts cuts values to one directory level, and
 * that no help page or manual page mentions the hidden word.
 */
#include "cli/complete_values.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/help.hpp"
#include "cli/manpage.hpp"

namespace kestl::cli {
namespace {

using Words = std::vector<std::string>;

// Each case compares the parsed query field by field, so a wrong profile, parts flag or word is
// reported separately.
TEST(ParseValueQuery, ReadsKindProfilePartsAndWord) {
  const struct {
    Words args;
    std::optional<ValueQuery> expected;
  } cases[] = {
      {{"profiles"}, ValueQuery{.kind = ValueKind::profile}},
      {{"storages", "--", "wo"}, ValueQuery{.kind = ValueKind::storage, .word = "wo"}},
      {{"groups", "--parts", "--", ""}, ValueQuery{.kind = ValueKind::group, .parts = true}},
      {{"files", "--profile", "work", "--parts", "--", "~/.c"},
       ValueQuery{.kind = ValueKind::managed, .profile = "work", .parts = true, .word = "~/.c"}},
      // A word may look like an option once it follows "--".
      {{"secrets", "--", "--parts"}, ValueQuery{.kind = ValueKind::secret, .word = "--parts"}},
      {{"files", "--"}, ValueQuery{.kind = ValueKind::managed}},
      // Anything else is no query.
      {{}, std::nullopt},
      {{"path"}, std::nullopt},
      {{"Profiles"}, std::nullopt},
      {{"files", "--profile"}, std::nullopt},
      {{"files", "--", "a", "b"}, std::nullopt},
      {{"files", "word"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const std::optional<ValueQuery> query = parse_value_query(c.args);
    // Asserting presence first means the expected query is dereferenced only when both sides hold
    // a value.
    ASSERT_EQ(query.has_value(), c.expected.has_value());
    if (query) {
      EXPECT_EQ(query->kind, c.expected->kind);
      EXPECT_EQ(query->profile, c.expected->profile);
      EXPECT_EQ(query->parts, c.expected->parts);
      EXPECT_EQ(query->word, c.expected->word);
    }
  }
}

// The round trip fails if a kind is added without a script name, or if a name maps back to a
// different kind.
TEST(QueryName, NamesEveryKindButPathAndReadsBack) {
  EXPECT_EQ(query_name(ValueKind::path), "");
  for (const ValueKind kind : {ValueKind::profile, ValueKind::storage, ValueKind::group,
                               ValueKind::managed, ValueKind::secret}) {
    const std::string name(query_name(kind));
    SCOPED_TRACE(name);
    ASSERT_FALSE(name.empty());
    const std::optional<ValueQuery> query = parse_value_query({name});
    ASSERT_TRUE(query.has_value());
    EXPECT_EQ(query->kind, kind);
  }
}

// Home is fixed at "/home/u"; an empty here stands for the working directory being HOME, and
// nullopt for lying outside it.
TEST(HomePathSpellings, FollowTheWayTheWordStarts) {
  const Words rels = {".bashrc", ".config/nvim/init.vim", ".config/starship.toml"};
  const std::filesystem::path home = "/home/u";
  const struct {
    std::string word;
    std::optional<std::filesystem::path> here;
    Words expected;
  } cases[] = {
      {"", "", rels},
      {".c", std::nullopt, rels},  // outside HOME: relative paths are read under HOME
      {"~", "", {"~/.bashrc", "~/.config/nvim/init.vim", "~/.config/starship.toml"}},
      {"~/.c", ".config", {"~/.bashrc", "~/.config/nvim/init.vim", "~/.config/starship.toml"}},
      {"$HOME/",
       "",
       {"$HOME/.bashrc", "$HOME/.config/nvim/init.vim", "$HOME/.config/starship.toml"}},
      {"/",
       "",
       {"/home/u/.bashrc", "/home/u/.config/nvim/init.vim", "/home/u/.config/starship.toml"}},
      // Below HOME, the files under the current directory are offered relative to it too.
      {"",
       ".config",
       {".bashrc", ".config/nvim/init.vim", ".config/starship.toml", "nvim/init.vim",
        "starship.toml"}},
      {"",
       ".config/nvim",
       {".bashrc", ".config/nvim/init.vim", ".config/starship.toml", "init.vim"}},
      // A directory whose name merely starts the same holds none of them.
      {"", ".conf", rels},
  };
  // The label shows the word and the directory, or "<outside>" for nullopt, so a failing row is
  // identifiable.
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.word + "\" in " + (c.here ? c.here->string() : "<outside>"));
    EXPECT_EQ(home_path_spellings(rels, home, c.here, c.word), c.expected);
  }
}

// "~/.bashrc" is included so an empty word shows "~/" cut at its first slash, and so "~/" alone
// reaches past it.
TEST(NextParts, KeepsWhatStartsWithTheWordUpToTheNextDirectory) {
  const Words values = {".bashrc", ".config/nvim/init.vim", ".config/nvim/lua/a.lua",
                        ".config/starship.toml", "~/.bashrc"};
  const struct {
    std::string word;
    Words expected;
  } cases[] = {
      {"", {".bashrc", ".config/", "~/"}},
      {".c", {".config/"}},
      {".config/", {".config/nvim/", ".config/starship.toml"}},
      {".config/nvim/", {".config/nvim/init.vim", ".config/nvim/lua/"}},
      {".config/nvim/init.vim", {".config/nvim/init.vim"}},
      {"~/", {"~/.bashrc"}},
      {"x", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(next_parts(values, c.word), c.expected);
  }
}

// Every node's path below the root with the node, parents first.
void collect(const CommandSpec& node, const std::string& path,
             std::vector<std::pair<std::string, const CommandSpec*>>& out) {
  // Children get the parent's path plus a space and their name, e.g. "kestl sub", matching how a
  // command is typed.
  out.emplace_back(path, &node);
  for (const CommandSpec& sub : node.subcommands) {
    collect(sub, path + " " + sub.name, out);
  }
}

TEST(HiddenEntryPoint, AppearsInNoHelpPageAndNotInTheManualPage) {
  std::vector<std::pair<std::string, const CommandSpec*>> nodes;
  collect(command_tree(), "kestl", nodes);
  for (const auto& [path, node] : nodes) {
    SCOPED_TRACE(path);
    // The last argument is true only for the root node; every node's page must lack the hidden
    // word.
    EXPECT_EQ(render_help(*node, path, path == "kestl").find(k_complete_word), std::string::npos);
  }
  const std::string page = render_man_page(command_tree(), "0", "2024-01-01");
  EXPECT_EQ(page.find(k_complete_word), std::string::npos);
  // Also checks that no double-underscore word at all reaches the manual page.
  EXPECT_EQ(page.find("__"), std::string::npos);
}

}  // namespace
}  // namespace kestl::cli
