// The zsh script: one function per node, named after its full path, built on _arguments;
// a node with sub-commands hands the rest of the line to the function of the one typed.
#include <string>
#include <vector>

#include "cli/complete_values.hpp"
#include "cli/completions_tree.hpp"

namespace kestl::cli::completion {
namespace {

constexpr std::string_view k_header = R"(#compdef {{program}}

# zsh completion for {{program}}. Save it as _{{program}} in a directory of $fpath,
# or load it with: source <({{program}} completions zsh)
)";

// {{arguments}} continues the _arguments line with one quoted argument description per line.
constexpr std::string_view k_leaf = R"(
{{fn}}() {
  _arguments -s -S :{{arguments}}
}
)";

// {{dispatch}} holds one `case` arm per sub-command, {{descriptions}} one quoted
// "name:description" line each.
constexpr std::string_view k_branch = R"(
{{fn}}() {
  local curcontext="$curcontext" state state_descr line ret=1
  local -A opt_args
  _arguments -C -s -S :{{arguments}} \
    ':command:{{fn}}_commands' \
    '*::arg:->args' && ret=0
  if [[ $state == args ]]; then
    curcontext="${curcontext%:*:*}:{{context}}-${words[1]}:"
    case $words[1] in
{{dispatch}}
    esac
  fi
  return ret
}

{{fn}}_commands() {
  local -a commands
  commands=({{descriptions}}
  )
  _describe -t commands {{title}} commands
}
)";

// The action of an argument whose values the program lists: `{{fn}}_values paths KIND`
// or `{{fn}}_values names KIND`, to which _arguments adds compadd options after the
// function name. Paths are completed part by part (_multi_parts), as zsh completes file
// names; the value typed for a --profile option narrows the managed files to its storage.
constexpr std::string_view k_values = R"zsh(
{{fn}}_values() {
  local kind=$argv[-1] form=$argv[-2] scope name
  local -a values
  for name in {{scope_options}}; do
    [[ -n ${opt_args[$name]} ]] && scope=${(Q)opt_args[$name]}
  done
  values=(${(f)"$(command {{quoted_program}} {{complete_word}} $kind ${scope:+--profile} ${scope:+"$scope"} -- ${(Q)PREFIX} 2>/dev/null)"})
  if [[ $form == paths ]]; then
    # A leading ~/ or $HOME/ stays as typed instead of being quoted.
    if compset -P '(\~|[$]HOME)/'; then
      values=(${values#*/})
    fi
    _multi_parts "${(@)argv[1,-3]}" / values
  else
    compadd "${(@)argv[1,-3]}" -a values
  fi
}
)zsh";

constexpr std::string_view k_footer = R"(
if [[ $funcstack[1] == {{fn}} ]]; then
  {{fn}} "$@"
else
  compdef {{fn}} {{quoted_program}}
fi
)";

// Text inside an _arguments description: '[', ']' and ':' end fields, and a backslash quotes
// the next character. (In a _describe entry "name:description" a backslash quotes in
// both parts, and only the name ends at ':'.)
std::string description_text(std::string_view text) {
  return backslash_escape(text, "\\[]:");
}

std::string function_name(const std::vector<std::string>& path) {
  std::string out = "_" + identifier(path.front());
  for (std::size_t i = 1; i < path.size(); ++i) {
    out += "__" + identifier(path[i], true);
  }
  return out;
}

// The _arguments names of the arguments with these ids: both names of an option, the
// number of a positional, or '*' for the rest.
std::vector<std::string> exclusion_names(const Node& node, const std::vector<std::string>& ids) {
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

// The action completing a value of this kind: file names, or what the program lists.
std::string kind_action(ValueKind kind, const std::string& program) {
  if (kind == ValueKind::path) {
    return "_files";
  }
  return function_name({program}) +
         (is_home_path_kind(kind) ? "_values paths " : "_values names ") +
         std::string(query_name(kind));
}

std::string value_action(const Node& node, const Positional& positional) {
  if (positional.words.empty()) {
    return kind_action(positional.kind, node.path.front());
  }
  // A help topic is any sub-command of the parent, which already describes them.
  if (node.path.back() == "help") {
    std::vector<std::string> parent(node.path.begin(), node.path.end() - 1);
    return function_name(parent) + "_commands";
  }
  std::string out = "(";
  for (const Word& word : positional.words) {
    out += (out.size() > 1 ? " " : "") + backslash_escape(word.text, "\\ ()");
  }
  return out + ")";
}

void add_option_descriptions(const Option& option, const Node& node,
                             std::vector<std::string>& descriptions) {
  std::vector<std::string> excluded;
  if (option.exclusive) {
    excluded = {"-", ":", "*"};
  } else {
    // An option is offered once anyway; the list makes -p and --profile exclusive.
    if (!option.multiple && option.names().size() > 1) {
      excluded = option.names();
    }
    for (std::string& name : exclusion_names(node, option.excludes)) {
      excluded.push_back(std::move(name));
    }
  }
  const std::string prefix =
      (excluded.empty() ? "" : "(" + join(excluded, " ") + ")") + (option.multiple ? "*" : "");
  const std::string help = option.help.empty() ? "" : "[" + description_text(option.help) + "]";
  const std::string value = option.takes_value ? ":" + description_text(option.value_name) + ":" +
                                                     kind_action(option.kind, node.path.front())
                                               : "";
  for (const std::string& name : option.names()) {
    const bool is_short = name.size() == 2;
    const std::string arity = option.takes_value ? (is_short ? "+" : "=") : "";
    descriptions.push_back(prefix + name + arity + help + value);
  }
}

std::vector<std::string> descriptions_of(const Node& node) {
  std::vector<std::string> descriptions;
  for (const Option& option : node.options) {
    add_option_descriptions(option, node, descriptions);
  }
  for (std::size_t i = 0; i < node.positionals.size(); ++i) {
    const Positional& positional = node.positionals[i];
    const std::vector<std::string> excluded = exclusion_names(node, positional.excludes);
    const std::string prefix = excluded.empty() ? "" : "(" + join(excluded, " ") + ")";
    const std::string position = positional.multiple ? "*" : std::to_string(i + 1);
    const std::string optional = (positional.required || positional.multiple) ? "" : ":";
    descriptions.push_back(prefix + position + ":" + optional + description_text(positional.name) +
                           ":" + value_action(node, positional));
  }
  // _arguments knows one value per option occurrence; further values of --files then
  // look like extra positionals, which get file names too.
  if (node.has_multiple_option() && node.max_positionals() >= 0) {
    descriptions.push_back("*:FILES:_files");
  }
  return descriptions;
}

std::string node_function(const Node& node) {
  const std::string fn = function_name(node.path);
  std::string arguments;
  for (const std::string& description : descriptions_of(node)) {
    arguments += " \\\n    " + sh_quote(description);
  }
  if (node.subcommands.empty()) {
    return fill(k_leaf, {{"fn", fn}, {"arguments", arguments}});
  }
  std::string dispatch;
  std::string descriptions;
  for (const Word& sub : node.subcommands) {
    std::vector<std::string> child = node.path;
    child.push_back(sub.text);
    dispatch += "      (" + sh_quote(sub.text) + ") " + function_name(child) + " && ret=0 ;;\n";
    descriptions += "\n    " + sh_quote(backslash_escape(sub.text, "\\:") + ":" +
                                        backslash_escape(sub.help, "\\"));
  }
  return fill(k_branch, {{"fn", fn},
                         {"arguments", arguments},
                         {"context", join(node.path, "-")},
                         {"dispatch", dispatch},
                         {"descriptions", descriptions},
                         {"title", sh_quote(join(node.path, " ") + " command")}});
}

}  // namespace

std::string zsh_script(const std::vector<Node>& nodes) {
  const std::string& program = nodes.front().path.front();
  std::string out = fill(k_header, {{"program", program}});
  for (const Node& node : nodes) {
    out += node_function(node);
  }
  out += fill(k_values, {{"fn", function_name({program})},
                         {"quoted_program", sh_quote(program)},
                         {"complete_word", k_complete_word},
                         {"scope_options", join_mapped(scope_option_names(nodes), " ", sh_quote)}});
  return out + fill(k_footer, {{"fn", function_name(nodes.front().path)},
                               {"quoted_program", sh_quote(program)}});
}

}  // namespace kestl::cli::completion
