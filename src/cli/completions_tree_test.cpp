/*
 * Checks the shared completion helpers on small hand-built inputs. The Fill test runs a table of
 * scripts through one fixed set of values, covering inline markers, whole-line blocks and text
 * that must pass through untouched. The Flatten tests build a tiny CommandSpec tree with `arg`,
 * flatten it, and compare node order, added options and help nodes, two-way exclusions, value
 * kinds and the storage options.
 */
#include "cli/completions_tree.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestl::cli::completion {
namespace {

TEST(Fill, ReplacesMarkersAndWholeLineBlocks) {
  const struct {
    std::string_view script;
    std::string_view expected;
  } cases[] = {
      {"f() { {{fn}}_x; }\n", "f() { _k_x; }\n"},
      {"{{fn}}{{fn}}", "_k_k"},
      // A marker alone on its line stands for whole lines, none of them for an empty block.
      {"case\n{{block}}\nesac\n", "case\n  a\n  b\nesac\n"},
      {"case\n{{empty}}\nesac\n", "case\nesac\n"},
      {"x={{empty}}\ny\n", "x=\ny\n"},
      // Values are never searched for markers, and unknown or unclosed ones stay as they are.
      {"{{tricky}}", "{{fn}} $(x)"},
      {"{{other}} {{fn", "{{other}} {{fn"},
      {"${x} @{ a = 1 }", "${x} @{ a = 1 }"},
  };
  // SCOPED_TRACE names the failing script, since every case shares one assertion and one value
  // list.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(
        fill(c.script,
             {{"fn", "_k"}, {"block", "  a\n  b\n"}, {"empty", ""}, {"tricky", "{{fn}} $(x)"}}),
        c.expected);
  }
}

// A positional's name goes to value_name and an option's or flag's to long_name; `conflicts` holds
// the ids of other args of the same command.
ArgSpec arg(ArgKind kind, std::string name, std::vector<std::string> conflicts = {}) {
  ArgSpec made;
  made.kind = kind;
  (kind == ArgKind::positional ? made.value_name : made.long_name) = std::move(name);
  made.conflicts = std::move(conflicts);
  return made;
}

// One string per node, its path joined by spaces, so a whole tree's order compares in one
// assertion.
std::vector<std::string> paths_of(const std::vector<Node>& nodes) {
  std::vector<std::string> out;
  for (const Node& node : nodes) {
    out.push_back(join(node.path, " "));
  }
  return out;
}

TEST(Flatten, AddsWhatTheParserAddsAndKeepsParentsFirst) {
  CommandSpec list;
  list.name = "list";
  list.args = {arg(ArgKind::flag, "tree", {"source"}), arg(ArgKind::flag, "source")};
  CommandSpec completions;
  completions.name = "completions";
  completions.args = {arg(ArgKind::positional, "SHELL")};
  CommandSpec group;
  group.name = "group";
  group.subcommands = {list};
  CommandSpec root;
  root.name = "kestl";
  root.subcommands = {group, completions};

  // Expected order: each parent, then its children, then the `help` node the parser adds under a
  // node with sub-commands; the root and `group` each get one, while `list` and `completions` get
  // none.
  const std::vector<Node> nodes = flatten(root, {"bash", "zsh"});
  EXPECT_EQ(paths_of(nodes),
            (std::vector<std::string>{"kestl", "kestl group", "kestl group list",
                                      "kestl group help", "kestl completions", "kestl help"}));
  ASSERT_EQ(nodes.size(), 6u);
  EXPECT_EQ(all_option_names(nodes[0]),
            (std::vector<std::string>{"-h", "--help", "-V", "--version"}));
  EXPECT_EQ(names_of(nodes[0].subcommands),
            (std::vector<std::string>{"group", "completions", "help"}));
  // A conflict declared on one side excludes in both directions.
  EXPECT_EQ(nodes[2].options[0].excludes, std::vector<std::string>{"source"});
  EXPECT_EQ(nodes[2].options[1].excludes, std::vector<std::string>{"tree"});
  // `kestl group help` takes a topic, so its fixed values are the parent's sub-commands, `help`
  // included.
  EXPECT_EQ(names_of(fixed_values(nodes[3])), (std::vector<std::string>{"list", "help"}));
  // The completions node offers exactly the shells given to flatten.
  EXPECT_EQ(names_of(fixed_values(nodes[4])), (std::vector<std::string>{"bash", "zsh"}));
}

TEST(Flatten, KeepsWhatValuesNameAndFindsTheStorageOptions) {
  ArgSpec profile = arg(ArgKind::option, "profile");
  profile.short_name = "p";
  profile.value_kind = ValueKind::storage;
  ArgSpec targets = arg(ArgKind::positional, "TARGETS");
  targets.value_kind = ValueKind::managed;
  ArgSpec dest = arg(ArgKind::positional, "DEST");
  ArgSpec to = arg(ArgKind::option, "to");
  to.value_kind = ValueKind::storage;
  ArgSpec output = arg(ArgKind::option, "output");
  CommandSpec mv;
  mv.name = "mv";
  mv.args = {targets, dest, profile, output};
  CommandSpec transfer;
  transfer.name = "transfer";
  transfer.args = {to, dest, profile};
  CommandSpec root;
  root.name = "kestl";
  root.subcommands = {mv, transfer};

  // Four nodes: the root, `mv`, `transfer` and the root's `help`. Positionals and options are
  // split apart, each keeping its declared order.
  const std::vector<Node> nodes = flatten(root, {});
  ASSERT_EQ(nodes.size(), 4u);
  const Node& flat_mv = nodes[1];
  EXPECT_EQ(flat_mv.positionals[0].kind, ValueKind::managed);
  EXPECT_EQ(flat_mv.positionals[1].kind, ValueKind::path);
  EXPECT_EQ(flat_mv.options[0].kind, ValueKind::storage);
  // `output` sets no value_kind, so it ends up as path and completes file names.
  EXPECT_EQ(flat_mv.options[1].kind, ValueKind::path);
  EXPECT_TRUE(flat_mv.has_listed_positional());
  EXPECT_TRUE(flat_mv.has_file_positional());
  EXPECT_FALSE(nodes[2].has_listed_positional());
  // `-p` and `--profile` appear once although both commands declare them, followed by `--to` from
  // `transfer`.
  EXPECT_EQ(scope_option_names(nodes), (std::vector<std::string>{"-p", "--profile", "--to"}));
}

}  // namespace
}  // namespace kestl::cli::completion
