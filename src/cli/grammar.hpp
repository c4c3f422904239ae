#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/command.hpp"

// The command-line grammar as plain data. The parser and the completion
// generators are both built from this one tree.
namespace kestl::cli {

struct ParsedCommand;

// Makes the command struct of one leaf of the grammar from what the command line gave it.
using Builder = commands::Command (*)(const ParsedCommand& parsed);

enum class ArgKind {
  positional,  // identified by place; `multiple` means zero or more values
  option,      // takes a value; `multiple` means one or more per occurrence, repeatable
  flag,        // no value; present means true
};

// What the value of an option or positional names. The completions offer file names for a
// path and ask the program for the values of the other kinds that exist.
enum class ValueKind : std::uint8_t {
  path,     // a path or any other text
  profile,  // a profile of the repository
  storage,  // a profile, or no-profile for the shared files
  group,    // a group of the repository
  managed,  // a managed file, by its HOME path
  secret,   // a file listed as sensitive
};

struct ArgSpec {
  ArgKind kind = ArgKind::flag;
  std::string short_name;  // one letter without the dash, or empty
  std::string long_name;   // without the dashes; empty for positionals
  std::string value_name;  // shown in usage ("PROFILE"); the name of a positional
  std::string help;
  bool required = false;
  bool multiple = false;
  std::vector<std::string> conflicts;      // ids (see arg_id) of arguments it excludes
  ValueKind value_kind = ValueKind::path;  // options and positionals only

  // The key of this argument in ParsedCommand: the long name, or a positional's value name.
  const std::string& id() const { return kind == ArgKind::positional ? value_name : long_name; }
};

struct CommandSpec {
  std::string name;
  std::string about;       // one line, shown in the parent's list
  std::string long_about;  // shown by this node's own --help instead of `about`; may be empty
  std::string after_help;  // shown after the argument list; may be empty
  std::vector<ArgSpec> args;
  std::vector<CommandSpec> subcommands;  // a node with sub-commands requires one
  Builder build = nullptr;               // set on every leaf, never on a node with sub-commands

  // Nodes with sub-commands also get a `help` sub-command and all get -h/--help.
  bool has_help_subcommand() const { return !subcommands.empty(); }
};

// The whole grammar; the root is the program `kestl`.
const CommandSpec& command_tree();
// The version in CMake's project(), e.g. "0.3.3".
const char* program_version();
// What -V and --version print: "kestl 0.3.3" and a newline.
std::string version_text();
// Whether the command line is a lone -V or --version, which needs neither the configuration
// nor the grammar.
bool is_version_request(int argc, const char* const* argv);

// What the command line selected: the command path below the root
// (e.g. {"profile", "add"}), the values given, keyed by ArgSpec::id(), and the builder of the
// selected leaf. A flag that was given is present with no values.
struct ParsedCommand {
  std::vector<std::string> path;
  std::map<std::string, std::vector<std::string>> values;
  Builder build = nullptr;

  bool flag(const std::string& id) const { return values.count(id) != 0; }
  std::optional<std::string> value(const std::string& id) const;
  std::vector<std::string> all(const std::string& id) const;
};

// The selected leaf's command struct, made by its builder from the parsed values.
inline commands::Command to_command(const ParsedCommand& parsed) {
  return parsed.build(parsed);
}

// Parses the arguments. Help, version and usage errors are printed here and give
// the exit status to end with (0 or 2) instead of a ParsedCommand.
std::variant<ParsedCommand, int> parse_command_line(int argc, const char* const* argv);

}  // namespace kestl::cli
