/*
 * Tests the command-line parser and the help pages against the grammar tree. Each parse runs
 * parse_command_line through a helper that adds the program name and captures standard output and
 * standard error. A test then checks either the command struct that the leaf builds, or the exit
 * status together with what was printed on each stream. Help output is compared with render_help
 * for the node that the arguments select, so the parser and the help renderer are checked against
 * each other. The last tests walk the tree to check that every leaf has a builder that makes the
 * command of its own path, and that every Command alternative is reachable.
 */
#include "cli/grammar.hpp"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/help.hpp"

namespace kestl::cli {
namespace {

using namespace commands;

// One parse result together with everything it printed, so a test can check both that a successful
// parse is silent and that errors and help go to the expected stream.
struct Outcome {
  std::variant<ParsedCommand, int> result;
  std::string out;
  std::string err;
};

// Runs the parser as main would see it. "kestl" is inserted as argv[0], so the cases list only the
// words after the program name. The pointers point into `args`, which is not changed again before
// parse_command_line returns.
Outcome parse(std::vector<std::string> args) {
  args.insert(args.begin(), "kestl");
  std::vector<const char*> argv;
  for (const auto& arg : args) {
    argv.push_back(arg.c_str());
  }
  // Both streams are captured before the call and read back right after it, so nothing printed
  // reaches the test log, and stdout and stderr can be checked separately.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto result = parse_command_line(static_cast<int>(argv.size()), argv.data());
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  return {std::move(result), std::move(out), std::move(err)};
}

// Rebuilds the typed command, e.g. {"profile", "add"} gives "kestl profile add". It is used for
// trace labels and as the command_path passed to render_help, which has to match the path the
// parser itself renders with.
std::string joined(const std::vector<std::string>& args) {
  std::string s = "kestl";
  for (const auto& a : args) {
    s += " " + a;
  }
  return s;
}

// Each case pairs a command line with the struct that its leaf's builder should make, compared
// through Command's operator==. The cases cover "--name=value", "--" ending option parsing so that
// "-weird" and "--dry-run" become paths, repeated "--files", and positionals mixed with options.
// For example, {"add", "a", "--dry-run", "b", "-p", "prof", "c"} still gathers the paths a, b, c
// in order.
TEST(CommandLine, ParsesEveryCommandIntoItsStruct) {
  struct Case {
    std::vector<std::string> args;
    Command expected;
  };
  using P = ProfileCommand;
  using G = GroupCommand;
  // Cases with nothing given, such as {"init"} or {"mv"}, must equal the default-constructed
  // struct, so each builder has to leave a field at its default when its argument is absent.
  const Case cases[] = {
      {{"init"}, InitCommand{}},
      {{"init", "-r", "~/d", "--no-git", "--quiet", "--force"},
       InitCommand{"~/d", true, true, true}},
      {{"init", "--repo=~/x"}, InitCommand{"~/x", false, false, false}},
      {{"add"}, AddCommand{}},
      {{"add", "a", "--dry-run", "b", "-p", "prof", "c"},
       AddCommand{{"a", "b", "c"}, "prof", true, false, false, false}},
      {{"add", "--nolink", "--quiet", "--force", "--profile", "no-profile", "x"},
       AddCommand{{"x"}, "no-profile", false, true, true, true}},
      {{"add", "--", "-weird", "--dry-run"},
       AddCommand{{"-weird", "--dry-run"}, {}, false, false, false, false}},
      {{"restore", "--all"}, RestoreCommand{{{}, {}, true, false, false, false}}},
      {{"restore", "a", "b", "-p", "w", "--dry-run", "--quiet", "--force"},
       RestoreCommand{{{"a", "b"}, "w", false, true, true, true}}},
      {{"unlink", ".bashrc", "--profile", "archlinux"},
       UnlinkCommand{{{".bashrc"}, "archlinux", false, false, false, false}}},
      {{"unlink", "--all", "--force"}, UnlinkCommand{{{}, {}, true, false, false, true}}},
      {{"list"}, ListCommand{}},
      {{"list", "--tree", "--long", "--less", "--profile", "work"},
       ListCommand{true, true, false, {}, {}, true, "work"}},
      {{"list", "--source", "--export", "f.json"},
       ListCommand{false, false, true, "f.json", {}, false, {}}},
      {{"list", "--import", "g.json"}, ListCommand{false, false, false, {}, "g.json", false, {}}},
      {{"list", "--import", "g.json", "--dry-run"},
       ListCommand{false, false, false, {}, "g.json", false, {}, true}},
      {{"apply"}, ApplyCommand{}},
      {{"apply", "--check", "--verbose", "--quiet", "--force"},
       ApplyCommand{true, false, true, true, true}},
      {{"apply", "--dry-run"}, ApplyCommand{false, true, false, false, false}},
      {{"repo", "path"}, RepoCommand{RepoCommand::Path{}}},
      {{"cat"}, CatCommand{}},
      {{"cat", "config", "--less", "--profile", "linux"}, CatCommand{"config", true, "linux"}},
      {{"clean", "--dry-run", "--quiet"}, CleanCommand{true, true}},
      {{"completions", "Bash"}, CompletionsCommand{"Bash"}},
      {{"status", "--all", "--json", "--counter", "--less", "--profile", "no profile"},
       StatusCommand{true, true, true, true, "no profile"}},
      {{"doctor"}, DoctorCommand{}},
      {{"edit", ".vimrc", "--profile", "x"}, EditCommand{".vimrc", "x"}},
      {{"secret", "add", "~/.ssh/id_rsa"}, SecretCommand{SecretCommand::Add{"~/.ssh/id_rsa"}}},
      {{"secret", "rm", ".ssh/id_rsa"}, SecretCommand{SecretCommand::Rm{".ssh/id_rsa"}}},
      {{"secret", "list"}, SecretCommand{SecretCommand::List{}}},
      {{"secret", "encrypt"}, SecretCommand{SecretCommand::Encrypt{}}},
      {{"secret", "decrypt"}, SecretCommand{SecretCommand::Decrypt{}}},
      {{"info", "license"}, InfoCommand{InfoCommand::License{}}},
      {{"info", "credits"}, InfoCommand{InfoCommand::Credits{}}},
      {{"git", "status"}, GitCommand{GitCommand::Status{}}},
      {{"del"}, DelCommand{}},
      {{"del", ".bashrc", "--profile", "a", "--dry-run", "--quiet", "--force", "--purge"},
       DelCommand{".bashrc", "a", false, true, true, true, true}},
      {{"del", "--all"}, DelCommand{{}, {}, true, false, false, false, false}},
      {{"sync", "--dry-run", "--quiet", "--force"}, SyncCommand{true, true, true}},
      {{"import", "https://h/r.git"}, ImportCommand{"https://h/r.git", {}, false, false, false}},
      {{"import", "u", "~/d", "--force", "--quiet", "--dry-run"},
       ImportCommand{"u", "~/d", true, true, true}},
      {{"mv"}, MvCommand{}},
      {{"mv", "a"}, MvCommand{"a", {}, false, false}},
      {{"mv", "a", ""}, MvCommand{"a", "", false, false}},
      {{"mv", "a", "b", "--dry-run", "--quiet"}, MvCommand{"a", "b", true, true}},
      {{"exclude", "add", "*.log"}, ExcludeCommand{ExcludeCommand::Add{"*.log"}}},
      {{"exclude", "rm", "cache/"}, ExcludeCommand{ExcludeCommand::Rm{"cache/"}}},
      {{"exclude", "list"}, ExcludeCommand{ExcludeCommand::List{}}},
      {{"open"}, OpenCommand{}},
      {{"stats"}, StatsCommand{}},
      {{"backup"}, BackupCommand{}},
      {{"backup", "--output", "b.tgz"}, BackupCommand{"b.tgz"}},
      {{"suggest"}, SuggestCommand{}},
      {{"snapshot", "--output", "s.sh"}, SnapshotCommand{"s.sh"}},
      {{"source-path", ".bashrc", "--profile", "linux"}, SourcePathCommand{".bashrc", "linux"}},
      {{"group", "create", "dev", "--files", ".bashrc", ".config/nvim"},
       GroupCommand{G::Create{"dev", {".bashrc", ".config/nvim"}}}},
      {{"group", "create", "dev"}, GroupCommand{G::Create{"dev", {}}}},
      {{"group", "add", "dev"}, GroupCommand{G::Add{"dev", {}}}},
      {{"group", "add", "dev", "--files", "a", "--files=b"},
       GroupCommand{G::Add{"dev", {"a", "b"}}}},
      {{"group", "rm", "dev", "--files", ".tmux.conf"}, GroupCommand{G::Rm{"dev", {".tmux.conf"}}}},
      {{"group", "delete", "dev"}, GroupCommand{G::Delete{"dev"}}},
      {{"group", "rename"}, GroupCommand{G::Rename{{}, {}}}},
      {{"group", "rename", "dev", "shell"}, GroupCommand{G::Rename{"dev", "shell"}}},
      {{"group", "list"}, GroupCommand{G::List{}}},
      {{"group", "apply", "dev"}, GroupCommand{G::Apply{"dev"}}},
      {{"group", "unlink", "dev"}, GroupCommand{G::Unlink{"dev"}}},
      {{"group", "apply", "dev", "--dry-run"}, GroupCommand{G::Apply{"dev", true}}},
      {{"group", "unlink", "--dry-run", "dev"}, GroupCommand{G::Unlink{"dev", true}}},
      {{"profile", "create", "work", "--description", "Work environment"},
       ProfileCommand{P::Create{"work", "Work environment"}}},
      {{"profile", "create", "work"}, ProfileCommand{P::Create{"work", {}}}},
      {{"profile", "add", "work", "-f", ".bashrc", "--to", "laptop"},
       ProfileCommand{P::Add{{{".bashrc"}, "work", "laptop"}}}},
      {{"profile", "add", "work", "--to", "laptop"},
       ProfileCommand{P::Add{{{}, "work", "laptop"}}}},
      {{"profile", "add", "--to", "x", "work", "-f", "a"},
       ProfileCommand{P::Add{{{"a"}, "work", "x"}}}},
      {{"profile", "mv", "no-profile", "-f", "a", "b", "-f", "c", "--to", "work"},
       ProfileCommand{P::Mv{{{"a", "b", "c"}, "no-profile", "work"}}}},
      {{"profile", "mv", "no-profile", "--files", "a", "--files=b", "--to", "w"},
       ProfileCommand{P::Mv{{{"a", "b"}, "no-profile", "w"}}}},
      {{"profile", "add", "work", "--to", "x", "--dry-run"},
       ProfileCommand{P::Add{{{}, "work", "x", true}}}},
      {{"profile", "mv", "--dry-run", "work", "--to", "x"},
       ProfileCommand{P::Mv{{{}, "work", "x", true}}}},
      {{"profile", "del", "work"}, ProfileCommand{P::Del{"work"}}},
      {{"profile", "rename"}, ProfileCommand{P::Rename{{}, {}, {}}}},
      {{"profile", "rename", "linux", "arch", "--description", "D"},
       ProfileCommand{P::Rename{"linux", "arch", "D"}}},
      {{"profile", "list"}, ProfileCommand{P::List{false, false, {}}}},
      {{"profile", "list", "work", "--long", "--less"},
       ProfileCommand{P::List{true, true, "work"}}},
      {{"profile", "set", "work"}, ProfileCommand{P::Set{"work"}}},
      {{"profile", "unset"}, ProfileCommand{P::Unset{}}},
      {{"profile", "current"}, ProfileCommand{P::Current{}}},
      {{"profile", "migrate"}, ProfileCommand{P::Migrate{false}}},
      {{"profile", "migrate", "--dry-run"}, ProfileCommand{P::Migrate{true}}},
  };
  // If a parse fails, ASSERT returns from the whole test before std::get could throw, and it shows
  // the captured standard error. SCOPED_TRACE names the command line that failed.
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    const Outcome o = parse(c.args);
    ASSERT_TRUE(std::holds_alternative<ParsedCommand>(o.result)) << o.err;
    EXPECT_TRUE(to_command(std::get<ParsedCommand>(o.result)) == c.expected);
    // A successful parse prints nothing on either stream.
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
  }
}

// Each bad command line must give status 2, nothing on standard output, and a standard error text
// that starts with "error: ", names the offending word or missing argument, and includes a usage
// line. The cases cover unknown commands and options, an abbreviated long option ("--dry-r" is not
// taken as a prefix), -V below the root, pairs listed in `conflicts`, missing required positionals
// and options, an option followed by another option instead of its value, too many positionals,
// and help for an unknown sub-command.
TEST(CommandLine, UsageErrorsGoToStandardErrorWithStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string fragment;  // part of the error line
  };
  const Case cases[] = {
      {{"bogus"}, "bogus"},
      {{"add", "--bogus"}, "--bogus"},
      {{"add", "--dry-r"}, "--dry-r"},
      {{"apply", "extra"}, "extra"},
      {{"add", "-V"}, "-V"},
      {{"apply", "--check", "--dry-run"}, "excludes"},
      {{"restore", "--all", ".bashrc"}, "excludes"},
      {{"unlink", ".bashrc", "--all"}, "excludes"},
      {{"del", "--all", "x"}, "excludes"},
      {{"list", "--source", "--tree"}, "excludes"},
      {{"completions"}, "SHELL"},
      {{"exclude", "add"}, "PATTERN"},
      {{"source-path"}, "TARGET"},
      {{"import"}, "URL"},
      {{"profile", "add", "work", "-f", ".bashrc"}, "--to"},
      {{"profile", "add", "--to", "x"}, "FROM"},
      {{"profile", "add", "work", "-f", "--to", "x"}, "value"},
      {{"profile", "set"}, "NAME"},
      {{"profile", "bogus"}, "bogus"},
      {{"group", "delete"}, "NAME"},
      {{"mv", "a", "b", "c"}, "c"},
      {{"add", "-p"}, "profile"},
      {{"help", "nosuch"}, "nosuch"},
      {{"profile", "help", "nosuch"}, "nosuch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    const Outcome o = parse(c.args);
    ASSERT_TRUE(std::holds_alternative<int>(o.result));
    EXPECT_EQ(std::get<int>(o.result), 2);
    EXPECT_EQ(o.out, "");
    // rfind starting at position 0 can only match at the start, so this checks that the error text
    // begins with "error: ".
    EXPECT_EQ(o.err.rfind("error: ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find(c.fragment), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("Usage: kestl"), std::string::npos) << o.err;
  }
}

// Follows the names from the root. A name with no match leaves the current node in place, so an
// unknown path gives its deepest known node instead of failing. Every sub-command is scanned, so
// with duplicate names the last match wins.
const CommandSpec& node_at(const std::vector<std::string>& path) {
  const CommandSpec* node = &command_tree();
  for (const auto& name : path) {
    for (const auto& sub : node->subcommands) {
      if (sub.name == name) {
        node = &sub;
      }
    }
  }
  return *node;
}

// A node with sub-commands that is given none is a usage error. Its own full help page goes to
// standard error with status 2, exactly as render_help makes it. The empty path checks the root,
// which is rendered with is_root set, so its page also lists -V/--version.
TEST(CommandLine, NodesMissingTheirSubcommandPrintTheirOwnHelpOnStandardError) {
  const std::vector<std::vector<std::string>> paths = {
      {}, {"profile"}, {"exclude"}, {"repo"}, {"secret"}, {"info"}, {"git"}, {"group"}};
  for (const auto& path : paths) {
    SCOPED_TRACE(joined(path));
    const Outcome o = parse(path);
    ASSERT_TRUE(std::holds_alternative<int>(o.result));
    EXPECT_EQ(std::get<int>(o.result), 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, render_help(node_at(path), joined(path), path.empty()));
  }
}

// Help and version requests end with status 0 and print only on standard output. "help X Y", "X
// help Y" and "X Y --help" all show the same node's page. Anything after -h/--help is ignored, as
// {"add", "--help", "--bogus-after-help"} shows.
TEST(CommandLine, HelpAndVersionGoToStandardOutputWithStatusZero) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> node;  // whose help is expected; empty = the root
    bool version = false;
  };
  const Case cases[] = {
      {{"--version"}, {}, true},
      {{"-V"}, {}, true},
      {{"--help"}, {}},
      {{"-h"}, {}},
      {{"help"}, {}},
      {{"help", "profile"}, {"profile"}},
      {{"help", "profile", "migrate"}, {"profile", "migrate"}},
      {{"profile", "help", "migrate"}, {"profile", "migrate"}},
      {{"profile", "help"}, {"profile"}},
      {{"profile", "--help"}, {"profile"}},
      {{"profile", "add", "-h"}, {"profile", "add"}},
      {{"add", "--help", "--bogus-after-help"}, {"add"}},
      {{"snapshot", "--help"}, {"snapshot"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    const Outcome o = parse(c.args);
    ASSERT_TRUE(std::holds_alternative<int>(o.result)) << o.err;
    EXPECT_EQ(std::get<int>(o.result), 0);
    EXPECT_EQ(o.err, "");
    // The version line is compared literally, so this string has to change together with
    // program_version().
    if (c.version) {
      EXPECT_EQ(o.out, "kestl 0.3.3\n");
      continue;
    }
    EXPECT_EQ(o.out, render_help(node_at(c.node), joined(c.node), c.node.empty()));
  }
}

// Pins the exact layout of a leaf's page. The required option comes before the positional in the
// usage line, and -h/--help comes last among the options. Columns are padded to the widest label
// plus two. Here the widest label, "-f, --files <FILES>...", has 22 code points, so "    --to
// <TO>" (13) gets 22 − 13 + 2 = 11 spaces.
TEST(HelpPage, ShowsDescriptionUsageArgumentsOptionsAndAfterHelp) {
  EXPECT_EQ(render_help(node_at({"profile", "add"}), "kestl profile add", false),
            "Copy files between no-profile files and profiles\n\n"
            "Usage: kestl profile add [OPTIONS] --to <TO> <FROM>\n\n"
            "Arguments:\n"
            "  <FROM>  Source (\"no-profile\" or profile name)\n\n"
            "Options:\n"
            "  -f, --files <FILES>...  Files to copy (omit to copy all)\n"
            "      --to <TO>           Destination (\"no-profile\" or profile name)\n"
            "      --dry-run           Show what would be done without making changes\n"
            "  -h, --help              Print help\n");

  // The root page is checked by its start and by fragments: the long description, a usage line
  // with "<COMMAND>", the added help entry among the commands, -V/--version because is_root is
  // true, and the after-help examples.
  const std::string root = render_help(command_tree(), "kestl", true);
  EXPECT_EQ(
      root.rfind("Manage, reproduce, and control everything in your $HOME — declaratively.\n\n"
                 "Usage: kestl <COMMAND>\n\nCommands:\n  init         Initialize a Kestl "
                 "repository and configuration\n",
                 0),
      0u)
      << root;
  EXPECT_NE(root.find("  -V, --version  Print version\n"), std::string::npos);
  EXPECT_NE(root.find("\n  help         Print this message or the help of the given "
                      "subcommand(s)\n"),
            std::string::npos);
  EXPECT_NE(root.find("\nEXAMPLES:\n  $ touch ~/config.toml\n"), std::string::npos);

  // An optional, repeatable positional shows in the usage line as "[PATHS]..." after "[OPTIONS]".
  const std::string add = render_help(node_at({"add"}), "kestl add", false);
  EXPECT_NE(add.find("Usage: kestl add [OPTIONS] [PATHS]...\n"), std::string::npos);
}

// The order of the root's sub-commands is the order in which help lists them, so adding or moving
// a command means updating this list.
TEST(Grammar, HasTheTwentyNineCommandsInHelpOrder) {
  std::vector<std::string> names;
  for (const auto& sub : command_tree().subcommands) {
    names.push_back(sub.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{
                       "init",    "add",      "restore",     "unlink",      "list",   "apply",
                       "repo",    "cat",      "clean",       "completions", "status", "doctor",
                       "edit",    "secret",   "info",        "git",         "del",    "sync",
                       "import",  "mv",       "exclude",     "open",        "stats",  "backup",
                       "suggest", "snapshot", "source-path", "group",       "profile"}));
}

// The words a command struct stands for: its command word, then its sub-command's word.
std::vector<std::string> words_of(const Command& command) {
  // Each command struct has a `word`. Those with sub-commands also have an `action` variant whose
  // alternatives each have their own `word`. The requires-expression picks the branch for each
  // type at compile time, so a struct without `action` gives one word.
  return std::visit(
      [](const auto& c) {
        std::vector<std::string> words{std::string(c.word)};
        if constexpr (requires { c.action; }) {
          std::visit([&](const auto& action) { words.emplace_back(action.word); }, c.action);
        }
        return words;
      },
      command);
}

// Calls `visit` with the path of every node below `node`.
template <class Visit>
void walk(const CommandSpec& node, std::vector<std::string> path, const Visit& visit) {
  // Visits in pre-order, each node before its children. The path is copied for each child, so
  // siblings never see each other's names.
  visit(node, path);
  for (const auto& sub : node.subcommands) {
    std::vector<std::string> below = path;
    below.push_back(sub.name);
    walk(sub, std::move(below), visit);
  }
}

// Every leaf must build from an empty ParsedCommand and give the command whose words equal its
// path. For example, the leaf at {"profile", "add"} must make a ProfileCommand whose action word
// is "add". Counting the distinct variant indices against variant_size shows that each Command
// alternative is built by at least one leaf.
TEST(Grammar, EveryLeafBuildsTheCommandOfItsOwnNameAndEveryCommandHasALeaf) {
  std::set<std::size_t> built;
  walk(command_tree(), {}, [&](const CommandSpec& node, const std::vector<std::string>& path) {
    SCOPED_TRACE(joined(path));
    if (!node.subcommands.empty()) {
      EXPECT_EQ(node.build, nullptr) << "a node with sub-commands builds nothing itself";
      return;
    }
    // ASSERT inside the lambda returns only from the lambda, so a missing builder fails this node
    // while the walk goes on to the rest.
    ASSERT_NE(node.build, nullptr);
    ParsedCommand nothing_given;
    nothing_given.path = path;
    const Command command = node.build(nothing_given);
    EXPECT_EQ(words_of(command), path);
    built.insert(command.index());
  });
  EXPECT_EQ(built.size(), std::variant_size_v<Command>);
}

}  // namespace
}  // namespace kestl::cli
