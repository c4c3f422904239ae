/*
 * Turns a command specification tree into a flat list of completion Nodes and supplies the string
 * helpers that shell scripts are built from. The recursive flatten walks the tree depth-first. It
 * turns each command into a Node holding its converted options, the injected help and version
 * options, its positionals and its sub-command words. It emits each Node before the Node's
 * children, and after them a synthetic help Node when the command has a help sub-command. The Node
 * query methods and the name-listing functions read those Nodes, while the escaping, quoting and
 * fill functions produce script text.
 */
#include "cli/completions_tree.hpp"

#include <algorithm>

namespace kestl::cli::completion {
namespace {

// The parser adds these to every node (help), to the root (version) and to every node
// with sub-commands (the help sub-command); the completions show them too.
constexpr std::string_view k_help_text = "Print help";
constexpr std::string_view k_version_text = "Print version";
constexpr std::string_view k_help_command_text =
    "Print this message or the help of the given subcommand(s)";
constexpr std::string_view k_help_topic_name = "COMMAND";

// Descriptions are shown on one line.
std::string one_line(std::string_view text) {
  std::string out(text);
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  return out;
}

// Callers pass names that already carry their dashes, unlike option_of which adds them, so the id
// is the dashed long name such as "--help".
Option help_option(std::string short_name, std::string long_name, std::string_view help) {
  Option option;
  option.id = long_name;
  option.short_name = std::move(short_name);
  option.long_name = std::move(long_name);
  option.help = help;
  option.exclusive = true;
  return option;
}

// The ids of the arguments of `node_spec` that conflict with `arg`, whichever side declared
// the conflict.
std::vector<std::string> conflicts_of(const CommandSpec& node_spec, const ArgSpec& arg) {
  std::vector<std::string> out = arg.conflicts;
  for (const ArgSpec& other : node_spec.args) {
    const bool names_arg = std::find(other.conflicts.begin(), other.conflicts.end(), arg.id()) !=
                           other.conflicts.end();
    if (names_arg && std::find(out.begin(), out.end(), other.id()) == out.end()) {
      out.push_back(other.id());
    }
  }
  return out;
}

// Only ArgKind::option takes a value. Every other argument becomes a flag with kind path, no value
// name and multiple false.
Option option_of(const CommandSpec& node_spec, const ArgSpec& arg) {
  Option option;
  option.id = arg.id();
  option.short_name = arg.short_name.empty() ? "" : "-" + arg.short_name;
  option.long_name = arg.long_name.empty() ? "" : "--" + arg.long_name;
  option.takes_value = arg.kind == ArgKind::option;
  option.kind = option.takes_value ? arg.value_kind : ValueKind::path;
  option.value_name = option.takes_value ? arg.value_name : "";
  option.help = one_line(arg.help);
  option.multiple = option.takes_value && arg.multiple;
  option.excludes = conflicts_of(node_spec, arg);
  return option;
}

// The words stay empty here; flatten fills them only for the completions command.
Positional positional_of(const CommandSpec& node_spec, const ArgSpec& arg) {
  Positional positional;
  positional.id = arg.id();
  positional.name = arg.value_name;
  positional.required = arg.required;
  positional.multiple = arg.multiple;
  positional.kind = arg.value_kind;
  positional.excludes = conflicts_of(node_spec, arg);
  return positional;
}

// The `help` node below a node with sub-commands: its topic is one of them.
Node help_node(const Node& parent) {
  Node help;
  help.path = parent.path;
  help.path.push_back("help");
  help.options.push_back(help_option("-h", "--help", k_help_text));
  Positional topic;
  topic.id = std::string(k_help_topic_name);
  topic.name = std::string(k_help_topic_name);
  topic.words = parent.subcommands;
  help.positionals.push_back(std::move(topic));
  return help;
}

// The path is taken by value so each recursive call extends its own copy. The root is recognised
// by the empty path it is given before its own name is pushed.
void flatten(const CommandSpec& node_spec, std::vector<std::string> path,
             const std::vector<std::string_view>& shells, std::vector<Node>& out) {
  const bool is_root = path.empty();
  path.push_back(node_spec.name);

  Node node;
  node.path = path;
  for (const ArgSpec& arg : node_spec.args) {
    if (arg.kind != ArgKind::positional) {
      node.options.push_back(option_of(node_spec, arg));
      continue;
    }
    Positional positional = positional_of(node_spec, arg);
    // The generator knows which shells it serves, so `completions` offers them.
    if (path.size() == 2 && node_spec.name == "completions") {
      for (const std::string_view shell : shells) {
        positional.words.push_back({std::string(shell), ""});
      }
    }
    node.positionals.push_back(std::move(positional));
  }
  // Injected options come after the declared ones, so declared options keep their order.
  node.options.push_back(help_option("-h", "--help", k_help_text));
  if (is_root) {
    node.options.push_back(help_option("-V", "--version", k_version_text));
  }
  for (const CommandSpec& sub : node_spec.subcommands) {
    node.subcommands.push_back({sub.name, one_line(sub.about)});
  }
  // The help word is appended after the real sub-commands, so it is always last.
  if (node_spec.has_help_subcommand()) {
    node.subcommands.push_back({"help", std::string(k_help_command_text)});
  }
  // The node is pushed before its children are visited, which gives a pre-order list. A root with
  // sub-commands a and b and a help sub-command yields root, a's subtree, b's subtree, then root's
  // help node.
  out.push_back(node);

  for (const CommandSpec& sub : node_spec.subcommands) {
    flatten(sub, path, shells, out);
  }
  if (node_spec.has_help_subcommand()) {
    out.push_back(help_node(node));
  }
}

}  // namespace

// The short name comes before the long name, and empty names are skipped.
std::vector<std::string> Option::names() const {
  std::vector<std::string> out;
  for (const std::string* name : {&short_name, &long_name}) {
    if (!name->empty()) {
      out.push_back(*name);
    }
  }
  return out;
}

// Returns -1, meaning unbounded, as soon as any positional repeats; otherwise returns the number
// of positionals.
int Node::max_positionals() const {
  for (const Positional& positional : positionals) {
    if (positional.multiple) {
      return -1;
    }
  }
  return static_cast<int>(positionals.size());
}

// Counts only path positionals that have no fixed words, so the completions shell positional is
// excluded once it holds words.
bool Node::has_file_positional() const {
  return std::any_of(positionals.begin(), positionals.end(), [](const Positional& p) {
    return p.words.empty() && p.kind == ValueKind::path;
  });
}

// Checks the kind only, whether or not the positional has words.
bool Node::has_listed_positional() const {
  return std::any_of(positionals.begin(), positionals.end(),
                     [](const Positional& p) { return p.kind != ValueKind::path; });
}

bool Node::has_multiple_option() const {
  return std::any_of(options.begin(), options.end(), [](const Option& o) { return o.multiple; });
}

std::vector<Node> flatten(const CommandSpec& root, const std::vector<std::string_view>& shells) {
  std::vector<Node> nodes;
  flatten(root, {}, shells, nodes);
  return nodes;
}

std::vector<std::string> names_of(const std::vector<Word>& words) {
  std::vector<std::string> out;
  for (const Word& word : words) {
    out.push_back(word.text);
  }
  return out;
}

std::vector<std::string> all_option_names(const Node& node) {
  std::vector<std::string> out;
  for (const Option& option : node.options) {
    for (const std::string& name : option.names()) {
      out.push_back(name);
    }
  }
  return out;
}

// Flags never match because takes_value is false, and the multiple flag must equal the argument
// exactly.
std::vector<std::string> value_option_names(const Node& node, bool multiple) {
  std::vector<std::string> out;
  for (const Option& option : node.options) {
    if (option.takes_value && option.multiple == multiple) {
      for (const std::string& name : option.names()) {
        out.push_back(name);
      }
    }
  }
  return out;
}

// Collects names across all nodes, keeping only storage-kind options, and drops repeated names
// while keeping the order in which they were first seen.
std::vector<std::string> scope_option_names(const std::vector<Node>& nodes) {
  std::vector<std::string> out;
  for (const Node& node : nodes) {
    for (const Option& option : node.options) {
      if (option.kind != ValueKind::storage) {
        continue;
      }
      for (const std::string& name : option.names()) {
        if (std::find(out.begin(), out.end(), name) == out.end()) {
          out.push_back(name);
        }
      }
    }
  }
  return out;
}

// Only the first positional that has words counts; any later ones are ignored.
std::vector<Word> fixed_values(const Node& node) {
  for (const Positional& positional : node.positionals) {
    if (!positional.words.empty()) {
      return positional.words;
    }
  }
  return {};
}

// join({"a","b"}, ", ") gives "a, b", and an empty list gives an empty string.
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    out += (i == 0 ? "" : separator);
    out += parts[i];
  }
  return out;
}

// A backslash in the text is escaped only if it is itself listed in specials.
std::string backslash_escape(std::string_view text, std::string_view specials) {
  std::string out;
  for (const char c : text) {
    if (specials.find(c) != std::string_view::npos) {
      out += '\\';
    }
    out += c;
  }
  return out;
}

// Each character that is not an ASCII letter or digit, or a dash when keep_dash is set, becomes an
// underscore. The length is unchanged, so "foo-bar.x" without keep_dash gives "foo_bar_x".
std::string identifier(std::string_view text, bool keep_dash) {
  std::string out(text);
  std::replace_if(
      out.begin(), out.end(),
      [keep_dash](char c) {
        return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 (keep_dash && c == '-'));
      },
      '_');
  return out;
}

// Each embedded quote closes the quoted string, adds an escaped quote and reopens it, so it's
// becomes 'it'\''s'.
std::string sh_quote(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Replaces each {{name}} with its value and leaves any name not found in the list untouched. The
// loop ends when no "{{" remains or no "}}" follows it, and it returns the rest of the script as
// it is.
std::string fill(std::string_view script,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string out;
  while (true) {
    const std::size_t open = script.find("{{");
    // The search for "}}" starts after "{{", so "{{}}" is read as an empty name.
    const std::size_t close = open == std::string_view::npos ? open : script.find("}}", open + 2);
    if (close == std::string_view::npos) {
      return out + std::string(script);
    }
    out += script.substr(0, open);
    // This is decided on the text before the placeholder, so a placeholder that begins a line can
    // be told apart from one in mid-line.
    const bool at_line_start = out.empty() || out.back() == '\n';
    const std::string_view name = script.substr(open + 2, close - open - 2);
    const auto value = std::find_if(values.begin(), values.end(),
                                    [&](const auto& entry) { return entry.first == name; });
    out += value == values.end() ? script.substr(open, close + 2 - open) : value->second;
    script.remove_prefix(close + 2);
    // A block of lines brings its own line breaks, and an empty one leaves no blank line.
    if (value != values.end() && at_line_start && script.substr(0, 1) == "\n") {
      script.remove_prefix(1);
    }
  }
}

}  // namespace kestl::cli::completion
