#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/grammar.hpp"

// The command tree flattened for the completion generators, the text helpers they share,
// and the generators themselves (one completions_<shell>.cpp each).
namespace kestl::cli::completion {

// A word to offer with what it means ("add", "Add a pattern to .kestlignore").
struct Word {
  std::string text;
  std::string help;
};

// An option or flag of a node; its names carry their dashes.
struct Option {
  std::string id;
  std::string short_name;  // "-p", or empty
  std::string long_name;   // "--profile", or empty
  std::string value_name;  // shown as the value's message; empty for flags
  std::string help;        // on one line
  bool takes_value = false;
  ValueKind kind = ValueKind::path;   // what the value names
  bool multiple = false;              // several values per occurrence, repeatable
  bool exclusive = false;             // -h/--help and -V/--version: nothing may follow
  std::vector<std::string> excludes;  // ids, in both directions

  // The short name then the long one, leaving out the one the option lacks.
  std::vector<std::string> names() const;
};

// A positional argument of a node.
struct Positional {
  std::string id;
  std::string name;
  bool required = false;
  bool multiple = false;
  ValueKind kind = ValueKind::path;
  std::vector<Word> words;  // the values to offer; empty means values of `kind`
  std::vector<std::string> excludes;
};

// One node of the tree with everything a generator needs.
struct Node {
  std::vector<std::string> path;  // {"kestl", "profile", "add"}
  std::vector<Option> options;
  std::vector<Positional> positionals;
  std::vector<Word> subcommands;  // `help` last when there are any

  // How many positionals the node takes; -1 when there is no limit.
  int max_positionals() const;
  // Whether some positional completes file names.
  bool has_file_positional() const;
  // Whether some positional names values the program lists (a kind other than path).
  bool has_listed_positional() const;
  // Whether some option takes several values per occurrence.
  bool has_multiple_option() const;
};

// Every node of `root`'s tree, the root first and each parent before its children, with
// the options, sub-commands and `help` nodes the parser adds; `completions` offers `shells`.
std::vector<Node> flatten(const CommandSpec& root, const std::vector<std::string_view>& shells);

// The texts of the words, in order.
std::vector<std::string> names_of(const std::vector<Word>& words);
// Every name of every option of the node, in order.
std::vector<std::string> all_option_names(const Node& node);
// Names of the node's value-taking options (`multiple` selects the multi-valued ones).
std::vector<std::string> value_option_names(const Node& node, bool multiple);
// Every name of every option, over all nodes, whose value chooses a storage (--profile): the
// value typed for one narrows the managed files offered on the same line. In order, each once.
std::vector<std::string> scope_option_names(const std::vector<Node>& nodes);
// The fixed list of values for the node's positionals (shell names, help topics); empty
// when they are file names.
std::vector<Word> fixed_values(const Node& node);

// The parts with `separator` between them.
std::string join(const std::vector<std::string>& parts, std::string_view separator);

// The parts, each passed through `f`, with `separator` between them.
template <class F>
std::string join_mapped(const std::vector<std::string>& parts, std::string_view separator, F f) {
  std::vector<std::string> mapped;
  mapped.reserve(parts.size());
  for (const std::string& part : parts) {
    mapped.push_back(f(part));
  }
  return join(mapped, separator);
}

// `text` with every character in `specials` preceded by a backslash.
std::string backslash_escape(std::string_view text, std::string_view specials);
// Letters and digits kept (and '-' when `keep_dash`), anything else '_': usable in
// function and variable names.
std::string identifier(std::string_view text, bool keep_dash = false);
// A single-quoted bash (or zsh) word.
std::string sh_quote(std::string_view text);

// `script` with every "{{name}}" replaced by its value; values are copied as they are. A
// line that holds nothing but a marker is replaced whole, so its value is zero or more
// complete lines.
std::string fill(std::string_view script,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values);

// The completion scripts, each generated from the flattened tree (root first).
std::string bash_script(const std::vector<Node>& nodes);
std::string elvish_script(const std::vector<Node>& nodes);
std::string fish_script(const std::vector<Node>& nodes);
std::string powershell_script(const std::vector<Node>& nodes);
std::string zsh_script(const std::vector<Node>& nodes);

}  // namespace kestl::cli::completion
