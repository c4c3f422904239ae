// Shell completion scripts, generated from the command tree.
//
// Every generator walks the words typed before the cursor the same way: it starts at
// the root, steps into a sub-command when the word names one (only while no positional
// has been given at that level), skips the value after an option that takes one, lets
// a multi-valued option (--files) swallow words up to the next one starting with '-',
// and treats everything after "--" as positionals. The state it ends in decides what
// to offer. Everything is keyed on the full command path, because names such as
// `add`, `rm` and `list` exist at several levels.
#include "cli/completions.hpp"

#include <algorithm>
#include <array>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kestl::cli {
namespace {

constexpr std::array<std::string_view, 5> kShells = {"bash", "elvish", "fish", "powershell", "zsh"};

// The parser adds these to every node (help), to the root (version) and to every node
// with sub-commands (the help sub-command); the completions show them too.
constexpr std::string_view kHelpText = "Print help";
constexpr std::string_view kVersionText = "Print version";
constexpr std::string_view kHelpCommandText =
    "Print this message or the help of the given subcommand(s)";
constexpr std::string_view kHelpTopicName = "COMMAND";

// A word to offer with what it means ("add", "Add a pattern to .kestlignore").
struct Word {
  std::string text;
  std::string help;
};

struct Option {
  std::string id;
  std::string short_name;  // "-p", or empty
  std::string long_name;   // "--profile", or empty
  std::string value_name;  // shown as the value's message; empty for flags
  std::string help;
  bool takes_value = false;
  bool multiple = false;              // several values per occurrence, repeatable
  bool exclusive = false;             // -h/--help and -V/--version: nothing may follow
  std::vector<std::string> excludes;  // ids, in both directions

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const std::string* name : {&short_name, &long_name}) {
      if (!name->empty()) {
        out.push_back(*name);
      }
    }
    return out;
  }
};

struct Positional {
  std::string id;
  std::string name;
  bool required = false;
  bool multiple = false;
  std::vector<Word> words;  // the values to offer; empty means file names
  std::vector<std::string> excludes;
};

// One node of the tree with everything a generator needs.
struct Node {
  std::vector<std::string> path;  // {"kestl", "profile", "add"}
  std::vector<Option> options;
  std::vector<Positional> positionals;
  std::vector<Word> subcommands;  // `help` last when there are any

  // How many positionals the node takes; -1 when there is no limit.
  int max_positionals() const {
    for (const Positional& positional : positionals) {
      if (positional.multiple) {
        return -1;
      }
    }
    return static_cast<int>(positionals.size());
  }
  bool has_file_positional() const {
    return std::any_of(positionals.begin(), positionals.end(),
                       [](const Positional& p) { return p.words.empty(); });
  }
  bool has_multiple_option() const {
    return std::any_of(options.begin(), options.end(), [](const Option& o) { return o.multiple; });
  }
};

// Descriptions are shown on one line.
std::string one_line(std::string_view text) {
  std::string out(text);
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    out += (i == 0 ? "" : separator);
    out += parts[i];
  }
  return out;
}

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

// Letters and digits kept (and '-' when `keep_dash`), anything else '_': usable in
// function and variable names.
std::string identifier(std::string_view text, bool keep_dash = false) {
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

std::vector<std::string> names_of(const std::vector<Word>& words) {
  std::vector<std::string> out;
  for (const Word& word : words) {
    out.push_back(word.text);
  }
  return out;
}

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

void flatten(const CommandSpec& node_spec, std::vector<std::string> path, std::vector<Node>& out) {
  const bool is_root = path.empty();
  path.push_back(node_spec.name);

  Node node;
  node.path = path;
  for (const ArgSpec& arg : node_spec.args) {
    if (arg.kind == ArgKind::positional) {
      Positional positional;
      positional.id = arg.id();
      positional.name = arg.value_name;
      positional.required = arg.required;
      positional.multiple = arg.multiple;
      positional.excludes = conflicts_of(node_spec, arg);
      // The generator knows which shells it serves, so `completions` offers them.
      if (path.size() == 2 && node_spec.name == "completions") {
        for (const std::string_view shell : kShells) {
          positional.words.push_back({std::string(shell), ""});
        }
      }
      node.positionals.push_back(std::move(positional));
      continue;
    }
    Option option;
    option.id = arg.id();
    option.short_name = arg.short_name.empty() ? "" : "-" + arg.short_name;
    option.long_name = arg.long_name.empty() ? "" : "--" + arg.long_name;
    option.takes_value = arg.kind == ArgKind::option;
    option.value_name = option.takes_value ? arg.value_name : "";
    option.help = one_line(arg.help);
    option.multiple = option.takes_value && arg.multiple;
    option.excludes = conflicts_of(node_spec, arg);
    node.options.push_back(std::move(option));
  }
  node.options.push_back(help_option("-h", "--help", kHelpText));
  if (is_root) {
    node.options.push_back(help_option("-V", "--version", kVersionText));
  }
  for (const CommandSpec& sub : node_spec.subcommands) {
    node.subcommands.push_back({sub.name, one_line(sub.about)});
  }
  if (node_spec.has_help_subcommand()) {
    node.subcommands.push_back({"help", std::string(kHelpCommandText)});
  }
  out.push_back(node);

  for (const CommandSpec& sub : node_spec.subcommands) {
    flatten(sub, path, out);
  }
  if (node_spec.has_help_subcommand()) {
    Node help;
    help.path = path;
    help.path.push_back("help");
    help.options.push_back(help_option("-h", "--help", kHelpText));
    Positional topic;
    topic.id = std::string(kHelpTopicName);
    topic.name = std::string(kHelpTopicName);
    topic.words = node.subcommands;
    help.positionals.push_back(std::move(topic));
    out.push_back(std::move(help));
  }
}

std::vector<Node> flatten(const CommandSpec& root) {
  std::vector<Node> nodes;
  flatten(root, {}, nodes);
  return nodes;
}

// Option names of `node` that are value-taking (`multiple` selects the multi-valued ones).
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

// The values offered for the node's positionals when they form a fixed list (shell
// names, help topics); empty when they are file names.
std::vector<Word> fixed_values(const Node& node) {
  for (const Positional& positional : node.positionals) {
    if (!positional.words.empty()) {
      return positional.words;
    }
  }
  return {};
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

// ---------------------------------------------------------------------------------------
// bash

// A single-quoted bash (or zsh) word.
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

std::string sh_array(const std::vector<std::string>& items) {
  return "(" + join_mapped(items, " ", sh_quote) + ")";
}

std::string bash_script(const std::vector<Node>& nodes) {
  const std::string& program = nodes.front().path.front();
  const std::string fn = "_" + identifier(program);
  std::ostringstream o;
  o << "# bash completion for " << program << ". Load it with\n"
    << "#   source <(" << program << " completions bash)\n"
    << "# or append it to ~/.bash_completion.\n\n";

  o << "# Sets opts, subs, valopts, multiopts, words and maxpos for the command path $1.\n"
    << fn << "_node() {\n"
    << "    opts=() subs=() valopts=() multiopts=() words=() maxpos=0\n"
    << "    case $1 in\n";
  for (const Node& node : nodes) {
    o << "        " << sh_quote(join(node.path, " ")) << ")\n";
    o << "            opts=" << sh_array(all_option_names(node)) << "\n";
    if (!node.subcommands.empty()) {
      o << "            subs=" << sh_array(names_of(node.subcommands)) << "\n";
    }
    if (const auto names = value_option_names(node, false); !names.empty()) {
      o << "            valopts=" << sh_array(names) << "\n";
    }
    if (const auto names = value_option_names(node, true); !names.empty()) {
      o << "            multiopts=" << sh_array(names) << "\n";
    }
    if (const auto values = fixed_values(node); !values.empty()) {
      o << "            words=" << sh_array(names_of(values)) << "\n";
    }
    if (node.max_positionals() != 0) {
      o << "            maxpos=" << node.max_positionals() << "\n";
    }
    o << "            ;;\n";
  }
  o << "    esac\n"
    << "}\n\n";

  o << fn << "_has() {\n"
    << "    local want=$1 w\n"
    << "    shift\n"
    << "    for w; do\n"
    << "        [[ $w == \"$want\" ]] && return 0\n"
    << "    done\n"
    << "    return 1\n"
    << "}\n\n";

  o << "# Adds the arguments that start with $cur.\n"
    << fn << "_offer() {\n"
    << "    local w\n"
    << "    for w; do\n"
    << "        [[ $w == \"$cur\"* ]] && COMPREPLY+=(\"$w\")\n"
    << "    done\n"
    << "    return 0\n"
    << "}\n\n";

  o << "# Adds the file names that start with $cur; readline's own completion takes over\n"
    << "# when there are none (~user, $VAR).\n"
    << fn << "_files() {\n"
    << "    local f\n"
    << "    compopt -o filenames -o bashdefault -o default 2>/dev/null\n"
    << "    while IFS= read -r f; do\n"
    << "        COMPREPLY+=(\"$f\")\n"
    << "    done < <(compgen -f -- \"$cur\")\n"
    << "    return 0\n"
    << "}\n\n";

  o << fn << "() {\n"
    << "    local cur=${COMP_WORDS[COMP_CWORD]} node=" << sh_quote(program)
    << " w i skip=0 multi=0 rest=0 npos=0 maxpos\n"
    << "    local -a opts subs valopts multiopts words\n"
    << "    COMPREPLY=()\n"
    << "    " << fn << "_node \"$node\"\n"
    << "    for (( i = 1; i < COMP_CWORD; i++ )); do\n"
    << "        w=${COMP_WORDS[i]}\n"
    << "        if (( skip )); then\n"
    << "            # --to=x arrives as the three words --to, = and x.\n"
    << "            [[ $w == = ]] || skip=0\n"
    << "            continue\n"
    << "        fi\n"
    << "        if (( ! rest )) && [[ $w == -* ]]; then\n"
    << "            multi=0\n"
    << "            if [[ $w == -- ]]; then\n"
    << "                rest=1\n"
    << "            elif " << fn << "_has \"$w\" \"${multiopts[@]}\"; then\n"
    << "                multi=1\n"
    << "            elif " << fn << "_has \"$w\" \"${valopts[@]}\"; then\n"
    << "                skip=1\n"
    << "            fi\n"
    << "            continue\n"
    << "        fi\n"
    << "        if (( multi )); then\n"
    << "            continue\n"
    << "        fi\n"
    << "        if (( ! rest && npos == 0 )) && " << fn << "_has \"$w\" \"${subs[@]}\"; then\n"
    << "            node=\"$node $w\"\n"
    << "            " << fn << "_node \"$node\"\n"
    << "            continue\n"
    << "        fi\n"
    << "        npos=$(( npos + 1 ))\n"
    << "    done\n"
    << "    if (( skip )); then\n"
    << "        [[ $cur == = ]] && cur=\n"
    << "        " << fn << "_files\n"
    << "    elif (( ! rest )) && [[ $cur == -* ]]; then\n"
    << "        " << fn << "_offer \"${opts[@]}\"\n"
    << "    elif (( multi )); then\n"
    << "        " << fn << "_files\n"
    << "    else\n"
    << "        if (( ! rest && npos == 0 )); then\n"
    << "            " << fn << "_offer \"${subs[@]}\"\n"
    << "        fi\n"
    << "        if (( maxpos < 0 || npos < maxpos )); then\n"
    << "            if (( ${#words[@]} )); then\n"
    << "                " << fn << "_offer \"${words[@]}\"\n"
    << "            else\n"
    << "                " << fn << "_files\n"
    << "            fi\n"
    << "        fi\n"
    << "    fi\n"
    << "    return 0\n"
    << "}\n\n";

  // -o nosort keeps the commands in the order of the help; bash 4.4 introduced it.
  o << "if (( BASH_VERSINFO[0] > 4 || (BASH_VERSINFO[0] == 4 && BASH_VERSINFO[1] >= 4) )); then\n"
    << "    complete -F " << fn << " -o nosort " << sh_quote(program) << "\n"
    << "else\n"
    << "    complete -F " << fn << " " << sh_quote(program) << "\n"
    << "fi\n";
  return o.str();
}

// ---------------------------------------------------------------------------------------
// zsh

// Text inside an _arguments node_spec: '[', ']' and ':' end fields, and a backslash quotes
// the next character. (In a _describe entry "name:description" a backslash quotes in
// both parts, and only the name ends at ':'.)
std::string zsh_spec_text(std::string_view text) {
  return backslash_escape(text, "\\[]:");
}

std::string zsh_function(const std::vector<std::string>& path) {
  std::string out = "_" + identifier(path.front());
  for (std::size_t i = 1; i < path.size(); ++i) {
    out += "__" + identifier(path[i], true);
  }
  return out;
}

// The _arguments names of the arguments with these ids: both names of an option, the
// number of a positional, or '*' for the rest.
std::vector<std::string> zsh_exclusion_names(const Node& node,
                                             const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  for (const std::string& id : ids) {
    for (const Option& option : node.options) {
      if (option.id == id) {
        for (const std::string& name : option.names()) {
          out.push_back(name);
        }
      }
    }
    for (std::size_t i = 0; i < node.positionals.size(); ++i) {
      if (node.positionals[i].id == id) {
        out.push_back(node.positionals[i].multiple ? "*" : std::to_string(i + 1));
      }
    }
  }
  return out;
}

std::string zsh_value_action(const Node& node, const Positional& positional) {
  if (positional.words.empty()) {
    return "_files";
  }
  if (node.path.back() == "help") {
    std::vector<std::string> parent(node.path.begin(), node.path.end() - 1);
    return zsh_function(parent) + "_commands";
  }
  std::string out = "(";
  for (const Word& word : positional.words) {
    out += (out.size() > 1 ? " " : "") + backslash_escape(word.text, "\\ ()");
  }
  return out + ")";
}

std::vector<std::string> zsh_specs(const Node& node) {
  std::vector<std::string> specs;
  for (const Option& option : node.options) {
    std::vector<std::string> excluded;
    if (option.exclusive) {
      excluded = {"-", ":", "*"};
    } else {
      // An option is offered once anyway; the list makes -p and --profile exclusive.
      if (!option.multiple && option.names().size() > 1) {
        excluded = option.names();
      }
      for (std::string& name : zsh_exclusion_names(node, option.excludes)) {
        excluded.push_back(std::move(name));
      }
    }
    const std::string prefix =
        (excluded.empty() ? "" : "(" + join(excluded, " ") + ")") + (option.multiple ? "*" : "");
    const std::string help = option.help.empty() ? "" : "[" + zsh_spec_text(option.help) + "]";
    const std::string value =
        option.takes_value ? ":" + zsh_spec_text(option.value_name) + ":_files" : "";
    for (const std::string& name : option.names()) {
      const bool is_short = name.size() == 2;
      const std::string arity = option.takes_value ? (is_short ? "+" : "=") : "";
      specs.push_back(prefix + name + arity + help + value);
    }
  }
  for (std::size_t i = 0; i < node.positionals.size(); ++i) {
    const Positional& positional = node.positionals[i];
    const std::vector<std::string> excluded = zsh_exclusion_names(node, positional.excludes);
    const std::string prefix = excluded.empty() ? "" : "(" + join(excluded, " ") + ")";
    const std::string position = positional.multiple ? "*" : std::to_string(i + 1);
    const std::string optional = (positional.required || positional.multiple) ? "" : ":";
    specs.push_back(prefix + position + ":" + optional + zsh_spec_text(positional.name) + ":" +
                    zsh_value_action(node, positional));
  }
  // _arguments knows one value per option occurrence; further values of --files then
  // look like extra positionals, which get file names too.
  if (node.has_multiple_option() && node.max_positionals() >= 0) {
    specs.push_back("*:FILES:_files");
  }
  return specs;
}

std::string zsh_script(const std::vector<Node>& nodes) {
  const std::string& program = nodes.front().path.front();
  const std::string root_fn = zsh_function(nodes.front().path);
  std::ostringstream o;
  o << "#compdef " << program << "\n\n"
    << "# zsh completion for " << program << ". Save it as _" << program
    << " in a directory of $fpath,\n"
    << "# or load it with: source <(" << program << " completions zsh)\n";

  for (const Node& node : nodes) {
    const std::string fn = zsh_function(node.path);
    const std::vector<std::string> specs = zsh_specs(node);
    o << "\n" << fn << "() {\n";
    if (node.subcommands.empty()) {
      o << "  _arguments -s -S :";
      for (const std::string& node_spec : specs) {
        o << " \\\n    " << sh_quote(node_spec);
      }
      o << "\n}\n";
      continue;
    }
    o << "  local curcontext=\"$curcontext\" state state_descr line ret=1\n"
      << "  local -A opt_args\n"
      << "  _arguments -C -s -S :";
    for (const std::string& node_spec : specs) {
      o << " \\\n    " << sh_quote(node_spec);
    }
    o << " \\\n    " << sh_quote(":command:" + fn + "_commands") << " \\\n    "
      << sh_quote("*::arg:->args") << " && ret=0\n"
      << "  if [[ $state == args ]]; then\n"
      << "    curcontext=\"${curcontext%:*:*}:" << join(node.path, "-") << "-${words[1]}:\"\n"
      << "    case $words[1] in\n";
    for (const Word& sub : node.subcommands) {
      std::vector<std::string> child = node.path;
      child.push_back(sub.text);
      o << "      (" << sh_quote(sub.text) << ") " << zsh_function(child) << " && ret=0 ;;\n";
    }
    o << "    esac\n"
      << "  fi\n"
      << "  return ret\n"
      << "}\n\n"
      << fn << "_commands() {\n"
      << "  local -a commands\n"
      << "  commands=(";
    for (const Word& sub : node.subcommands) {
      o << "\n    "
        << sh_quote(backslash_escape(sub.text, "\\:") + ":" + backslash_escape(sub.help, "\\"));
    }
    o << "\n  )\n"
      << "  _describe -t commands " << sh_quote(join(node.path, " ") + " command") << " commands\n"
      << "}\n";
  }

  o << "\nif [[ $funcstack[1] == " << root_fn << " ]]; then\n"
    << "  " << root_fn << " \"$@\"\n"
    << "else\n"
    << "  compdef " << root_fn << " " << sh_quote(program) << "\n"
    << "fi\n";
  return o.str();
}

// ---------------------------------------------------------------------------------------
// fish

// A single-quoted fish string.
std::string fish_quote(std::string_view text) {
  return "'" + backslash_escape(text, "\\'") + "'";
}

// The word as it is when harmless to fish, else quoted.
std::string fish_word(std::string_view text) {
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '/' || c == '+' || c == ',';
  });
  return plain ? std::string(text) : fish_quote(text);
}

std::string fish_script(const std::vector<Node>& nodes) {
  const std::string& program = nodes.front().path.front();
  const std::string fn = "__" + identifier(program);
  const std::string c = "complete -c " + fish_word(program);
  std::ostringstream o;
  o << "# fish completion for " << program << ". Save it as\n"
    << "# ~/.config/fish/completions/" << program << ".fish\n\n";

  // The case patterns are "<path> <word>", e.g. 'kestl profile add -f'.
  auto patterns = [](const Node& node, const std::vector<std::string>& words) {
    return join_mapped(words, " ", [&](const std::string& word) {
      return fish_quote(join(node.path, " ") + " " + word);
    });
  };
  std::vector<std::string> multi;
  std::vector<std::string> valued;
  std::vector<std::string> steps;
  for (const Node& node : nodes) {
    if (const auto names = value_option_names(node, true); !names.empty()) {
      multi.push_back(patterns(node, names));
    }
    if (const auto names = value_option_names(node, false); !names.empty()) {
      valued.push_back(patterns(node, names));
    }
    if (!node.subcommands.empty()) {
      steps.push_back(patterns(node, names_of(node.subcommands)));
    }
  }

  o << "# Prints the command path typed before the token at the cursor, e.g. \"" << program
    << " profile add\".\n"
    << "function " << fn << "_path\n"
    << "    set -l words (commandline -opc)\n"
    << "    set -e words[1]\n"
    << "    set -l path " << fish_word(program) << "\n"
    << "    set -l skip 0\n"
    << "    set -l multi 0\n"
    << "    set -l rest 0\n"
    << "    set -l npos 0\n"
    << "    for w in $words\n"
    << "        if test $skip -eq 1\n"
    << "            set skip 0\n"
    << "            continue\n"
    << "        end\n"
    << "        if test $rest -eq 0; and string match -q -- '-*' $w\n"
    << "            set multi 0\n"
    << "            if string match -q -- '--' $w\n"
    << "                set rest 1\n"
    << "            else\n"
    << "                switch \"$path $w\"\n";
  for (const std::string& line : multi) {
    o << "                    case " << line << "\n"
      << "                        set multi 1\n";
  }
  for (const std::string& line : valued) {
    o << "                    case " << line << "\n"
      << "                        set skip 1\n";
  }
  o << "                end\n"
    << "            end\n"
    << "            continue\n"
    << "        end\n"
    << "        if test $multi -eq 1\n"
    << "            continue\n"
    << "        end\n"
    << "        if test $rest -eq 0 -a $npos -eq 0\n"
    << "            switch \"$path $w\"\n";
  for (const std::string& line : steps) {
    o << "                case " << line << "\n"
      << "                    set path \"$path $w\"\n"
      << "                    continue\n";
  }
  o << "            end\n"
    << "        end\n"
    << "        set npos (math $npos + 1)\n"
    << "    end\n"
    << "    echo $path\n"
    << "end\n\n"
    << "# Whether the typed command path is exactly the arguments.\n"
    << "function " << fn << "_at\n"
    << "    set -l path (" << fn << "_path)\n"
    << "    test \"$path\" = \"$argv\"\n"
    << "end\n\n"
    << c << " -f\n";

  for (const Node& node : nodes) {
    const std::string condition =
        " -n " + fish_word(fn + "_at " + join_mapped(node.path, " ", fish_word));
    o << "\n";
    for (const Word& sub : node.subcommands) {
      // -a takes fish code, so a name needs one more level of quoting.
      o << c << condition << " -a " << fish_word(fish_word(sub.text)) << " -d "
        << fish_quote(sub.help) << "\n";
    }
    for (const Option& option : node.options) {
      o << c << condition;
      if (!option.short_name.empty()) {
        o << " -s " << fish_word(option.short_name.substr(1));
      }
      if (!option.long_name.empty()) {
        o << " -l " << fish_word(option.long_name.substr(2));
      }
      if (option.takes_value) {
        o << " -r -F";
      }
      if (!option.help.empty()) {
        o << " -d " << fish_quote(option.help);
      }
      o << "\n";
    }
    for (const Word& value : fixed_values(node)) {
      o << c << condition << " -a " << fish_word(fish_word(value.text));
      if (!value.help.empty()) {
        o << " -d " << fish_quote(value.help);
      }
      o << "\n";
    }
    if (node.has_file_positional() || node.has_multiple_option()) {
      o << c << condition << " -F\n";
    }
  }
  return o.str();
}

// ---------------------------------------------------------------------------------------
// elvish

// A single-quoted elvish string: a quote is written twice.
std::string elvish_quote(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    out += c;
    if (c == '\'') {
      out += '\'';
    }
  }
  return out + "'";
}

std::string elvish_list(const std::vector<std::string>& items) {
  return "[" + join_mapped(items, " ", elvish_quote) + "]";
}

std::string elvish_pairs(const std::vector<Word>& words) {
  std::vector<std::string> pairs;
  for (const Word& word : words) {
    pairs.push_back("[" + elvish_quote(word.text) + " " + elvish_quote(word.help) + "]");
  }
  return "[" + join(pairs, " ") + "]";
}

std::string elvish_script(const std::vector<Node>& nodes) {
  const std::string& program = nodes.front().path.front();
  std::ostringstream o;
  o << "# elvish completion for " << program << ". Load it with\n"
    << "#   eval (" << program << " completions elvish | slurp)\n\n"
    << "use str\n\n"
    << "set edit:completion:arg-completer[" << elvish_quote(program) << "] = {|@words|\n"
    << "    var nodes = [\n";
  for (const Node& node : nodes) {
    std::vector<Word> options;
    for (const Option& option : node.options) {
      for (const std::string& name : option.names()) {
        options.push_back({name, option.help});
      }
    }
    o << "        &" << elvish_quote(join(node.path, " ")) << "=[\n"
      << "            &subcommands=" << elvish_pairs(node.subcommands) << "\n"
      << "            &options=" << elvish_pairs(options) << "\n"
      << "            &value-options=" << elvish_list(value_option_names(node, false)) << "\n"
      << "            &multi-options=" << elvish_list(value_option_names(node, true)) << "\n"
      << "            &words=" << elvish_pairs(fixed_values(node)) << "\n"
      << "            &max-positionals=(num " << node.max_positionals() << ")\n"
      << "        ]\n";
  }
  o << "    ]\n"
    << "    var names = {|pairs| each {|p| put $p[0] } $pairs }\n"
    << "    var offer = {|pairs|\n"
    << "        for p $pairs {\n"
    << "            if (eq $p[1] '') {\n"
    << "                edit:complex-candidate $p[0]\n"
    << "            } else {\n"
    << "                edit:complex-candidate $p[0] &display=$p[0]' -- '$p[1]\n"
    << "            }\n"
    << "        }\n"
    << "    }\n"
    << "    var path = " << elvish_quote(program) << "\n"
    << "    var skip = $false\n"
    << "    var multi = $false\n"
    << "    var rest = $false\n"
    << "    var npos = (num 0)\n"
    << "    for w $words[1..-1] {\n"
    << "        var node = $nodes[$path]\n"
    << "        if $skip {\n"
    << "            set skip = $false\n"
    << "        } elif (and (not $rest) (str:has-prefix $w -)) {\n"
    << "            set multi = $false\n"
    << "            if (eq $w --) {\n"
    << "                set rest = $true\n"
    << "            } elif (has-value $node[multi-options] $w) {\n"
    << "                set multi = $true\n"
    << "            } elif (has-value $node[value-options] $w) {\n"
    << "                set skip = $true\n"
    << "            }\n"
    << "        } elif $multi {\n"
    << "            nop\n"
    << "        } elif (and (not $rest) (== $npos 0) (has-value [($names $node[subcommands])] "
       "$w)) {\n"
    << "            set path = $path' '$w\n"
    << "        } else {\n"
    << "            set npos = (+ $npos 1)\n"
    << "        }\n"
    << "    }\n"
    << "    var node = $nodes[$path]\n"
    << "    var seed = $words[-1]\n"
    << "    if $skip {\n"
    << "        edit:complete-filename $seed\n"
    << "    } elif (and (not $rest) (str:has-prefix $seed -)) {\n"
    << "        $offer $node[options]\n"
    << "    } elif $multi {\n"
    << "        edit:complete-filename $seed\n"
    << "    } else {\n"
    << "        if (and (not $rest) (== $npos 0)) {\n"
    << "            $offer $node[subcommands]\n"
    << "        }\n"
    << "        var max = $node[max-positionals]\n"
    << "        if (or (< $max 0) (< $npos $max)) {\n"
    << "            if (> (count $node[words]) 0) {\n"
    << "                $offer $node[words]\n"
    << "            } else {\n"
    << "                edit:complete-filename $seed\n"
    << "            }\n"
    << "        }\n"
    << "    }\n"
    << "}\n";
  return o.str();
}

// ---------------------------------------------------------------------------------------
// PowerShell

// A single-quoted PowerShell string. PowerShell also takes the typographic single
// quotes (U+2018 to U+201B) as quote characters, so they are doubled as well.
std::string powershell_quote(std::string_view text) {
  std::string out = "'";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      out += "''";
      continue;
    }
    if (text.substr(i, 2) == "\xE2\x80" && i + 2 < text.size()) {
      const unsigned char third = static_cast<unsigned char>(text[i + 2]);
      if (third >= 0x98 && third <= 0x9B) {
        const std::string_view quote = text.substr(i, 3);
        out.append(quote).append(quote);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out + "'";
}

std::string powershell_list(const std::vector<std::string>& items) {
  return "@(" + join_mapped(items, ", ", powershell_quote) + ")";
}

std::string powershell_script(const std::vector<Node>& nodes) {
  const std::string& program = nodes.front().path.front();
  const std::string candidate = "New-" + identifier(program) + "Candidate";
  auto key = [](const Node& node) { return powershell_quote(join(node.path, ";")); };
  std::ostringstream o;
  o << "# PowerShell completion for " << program << ". Load it with\n"
    << "#   " << program << " completions powershell | Out-String | Invoke-Expression\n\n"
    << "Register-ArgumentCompleter -Native -CommandName " << powershell_quote(program)
    << " -ScriptBlock {\n"
    << "    param($wordToComplete, $commandAst, $cursorPosition)\n\n"
    << "    function " << candidate << "([string]$text, [string]$kind, [string]$tip) {\n"
    << "        if (-not $tip) { $tip = $text }\n"
    << "        [System.Management.Automation.CompletionResult]::new($text, $text, $kind, "
       "$tip)\n"
    << "    }\n\n";

  auto table = [&](std::string_view name, auto select) {
    o << "    $" << name << " = @{\n";
    for (const Node& node : nodes) {
      const std::vector<std::string> items = select(node);
      if (!items.empty()) {
        o << "        " << key(node) << " = " << powershell_list(items) << "\n";
      }
    }
    o << "    }\n";
  };
  table("subcommands", [](const Node& node) { return names_of(node.subcommands); });
  table("valueOptions", [](const Node& node) { return value_option_names(node, false); });
  table("multiOptions", [](const Node& node) { return value_option_names(node, true); });

  o << "\n"
    << "    $command = " << powershell_quote(program) << "\n"
    << "    $skip = $false\n"
    << "    $multi = $false\n"
    << "    $rest = $false\n"
    << "    $npos = 0\n"
    << "    foreach ($element in @($commandAst.CommandElements | Select-Object -Skip 1)) {\n"
    << "        # The word under the cursor is $wordToComplete, not a typed word.\n"
    << "        if ($element.Extent.EndOffset -ge $cursorPosition) { break }\n"
    << "        $word = $element.Extent.Text\n"
    << "        if ($skip) {\n"
    << "            $skip = $false\n"
    << "        } elseif (-not $rest -and $word.StartsWith('-')) {\n"
    << "            $multi = $false\n"
    << "            if ($word -ceq '--') {\n"
    << "                $rest = $true\n"
    << "            } elseif ($multiOptions[$command] -ccontains $word) {\n"
    << "                $multi = $true\n"
    << "            } elseif ($valueOptions[$command] -ccontains $word) {\n"
    << "                $skip = $true\n"
    << "            }\n"
    << "        } elseif ($multi) {\n"
    << "        } elseif (-not $rest -and $npos -eq 0 -and $subcommands[$command] -ccontains "
       "$word) {\n"
    << "            $command = \"$command;$word\"\n"
    << "        } else {\n"
    << "            $npos++\n"
    << "        }\n"
    << "    }\n\n"
    << "    $wantOptions = -not $rest -and $wordToComplete.StartsWith('-')\n"
    << "    # Returning nothing lets PowerShell complete file names.\n"
    << "    if ($skip -or ($multi -and -not $wantOptions)) { return }\n"
    << "    $candidates = switch -CaseSensitive -Exact ($command) {\n";
  for (const Node& node : nodes) {
    o << "        " << key(node) << " {\n"
      << "            if ($wantOptions) {\n";
    for (const Option& option : node.options) {
      for (const std::string& name : option.names()) {
        o << "                " << candidate << " " << powershell_quote(name) << " ParameterName "
          << powershell_quote(option.help) << "\n";
      }
    }
    o << "            }";
    if (!node.subcommands.empty()) {
      o << " elseif (-not $rest -and $npos -eq 0) {\n";
      for (const Word& sub : node.subcommands) {
        o << "                " << candidate << " " << powershell_quote(sub.text)
          << " ParameterValue " << powershell_quote(sub.help) << "\n";
      }
      o << "            }";
    }
    if (const auto values = fixed_values(node); !values.empty()) {
      const int max = node.max_positionals();
      o << " elseif (" << (max < 0 ? "$true" : "$npos -lt " + std::to_string(max)) << ") {\n";
      for (const Word& value : values) {
        o << "                " << candidate << " " << powershell_quote(value.text)
          << " ParameterValue " << powershell_quote(value.help) << "\n";
      }
      o << "            }";
    }
    o << "\n"
      << "        }\n";
  }
  o << "    }\n"
    << "    $candidates | Where-Object {\n"
    << "        $_.CompletionText.StartsWith($wordToComplete, [System.StringComparison]::Ordinal)\n"
    << "    }\n"
    << "}\n";
  return o.str();
}

}  // namespace

std::optional<std::string> completion_script(const CommandSpec& root, std::string_view shell) {
  if (std::find(kShells.begin(), kShells.end(), shell) == kShells.end()) {
    return std::nullopt;
  }
  const std::vector<Node> nodes = flatten(root);
  if (shell == "bash") {
    return bash_script(nodes);
  }
  if (shell == "elvish") {
    return elvish_script(nodes);
  }
  if (shell == "fish") {
    return fish_script(nodes);
  }
  if (shell == "powershell") {
    return powershell_script(nodes);
  }
  return zsh_script(nodes);
}

Result<void> write_completions(const commands::CompletionsCommand& command) {
  const std::optional<std::string> script = completion_script(command_tree(), command.shell);
  if (!script) {
    return Error("Unsupported shell: " + command.shell);
  }
  std::cout.write(script->data(), static_cast<std::streamsize>(script->size()));
  std::cout.flush();
  if (!std::cout) {
    std::cout.clear();
    return Error("failed to write completion file");
  }
  return {};
}

}  // namespace kestl::cli
