// The fish script: a function prints the command path typed so far, and every `complete`
// line is conditioned on the exact path of its node.
#include <algorithm>
#include <string>
#include <vector>

#include "cli/complete_values.hpp"
#include "cli/completions_tree.hpp"

namespace kestl::cli::completion {
namespace {

// The `switch` blocks match "<path> <word>": {{multi_options}} and {{value_options}}
// hold the `case` arms of the options whose values the walk skips, {{subcommands}} those
// of the words that step into a sub-command.
constexpr std::string_view k_script = R"(# fish completion for {{program}}. Save it as
# ~/.config/fish/completions/{{program}}.fish

# Prints the command path typed before the token at the cursor, e.g. "{{program}} profile add",
# then what that token is: "value" (of an option), "multi" (one more value of a
# multi-valued option) or the number of positionals typed before it.
function {{fn}}_path
    set -l words (commandline -opc)
    set -e words[1]
    set -l path {{program_word}}
    set -l skip 0
    set -l multi 0
    set -l rest 0
    set -l npos 0
    for w in $words
        if test $skip -eq 1
            set skip 0
            continue
        end
        if test $rest -eq 0; and string match -q -- '-*' $w
            set multi 0
            if string match -q -- '--' $w
                set rest 1
            else
                switch "$path $w"
{{multi_options}}
{{value_options}}
                end
            end
            continue
        end
        if test $multi -eq 1
            continue
        end
        if test $rest -eq 0 -a $npos -eq 0
            switch "$path $w"
{{subcommands}}
            end
        end
        set npos (math $npos + 1)
    end
    echo $path
    if test $skip -eq 1
        echo value
    else if test $multi -eq 1
        echo multi
    else
        echo $npos
    end
end

# Whether the typed command path is exactly the arguments.
function {{fn}}_at
    set -l state ({{fn}}_path)
    test "$state[1]" = "$argv"
end

# Whether the typed command path is exactly the arguments after the first, and the
# token at the cursor is what the first says: "multi", a positional's number or, with a
# "+", that number or any later one.
function {{fn}}_at_arg
    set -l state ({{fn}}_path)
    test "$state[1]" = "$argv[2..-1]"; or return 1
    if string match -q -- '*+' $argv[1]
        string match -qr -- '^[0-9]+$' $state[2]; and test $state[2] -ge (string trim -r -c + -- $argv[1])
    else
        test "$state[2]" = $argv[1]
    end
end

# Prints the values of kind $argv[1] the program lists, in the storage named by a
# --profile option typed on the line, if any.
function {{fn}}_values
    set -l query {{complete_word}} $argv[1]
    set -l next 0
    for w in (commandline -opc)
        if test $next -eq 1
            set query {{complete_word}} $argv[1] --profile $w
            set next 0
        else if contains -- $w {{scope_options}}
            set next 1
        else if contains -- (string split -m 1 = -- $w)[1] {{scope_options}}; and string match -q -- '--*=*' $w
            set query {{complete_word}} $argv[1] --profile (string split -m 1 = -- $w)[2]
        end
    end
    # Where the program cannot be found, fish would say so even with 2>/dev/null.
    command -q {{program_word}}; or return 0
    command {{program_word}} $query -- (commandline -ct) 2>/dev/null
end

{{complete}} -f
)";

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

// The `case` arms of the switch blocks in the path function, by what a match does.
constexpr std::string_view k_multi_option_arm = R"(                    case {{patterns}}
                        set multi 1
)";
constexpr std::string_view k_value_option_arm = R"(                    case {{patterns}}
                        set skip 1
)";
constexpr std::string_view k_subcommand_arm = R"(                case {{patterns}}
                    set path "$path $w"
                    continue
)";

// One `arm` for each node that has any of `words_of(node)`.
template <class Select>
std::string case_arms(const std::vector<Node>& nodes, std::string_view arm, Select words_of) {
  std::string out;
  for (const Node& node : nodes) {
    const std::vector<std::string> words = words_of(node);
    if (words.empty()) {
      continue;
    }
    const std::string patterns = join_mapped(words, " ", [&](const std::string& word) {
      return fish_quote(join(node.path, " ") + " " + word);
    });
    out += fill(arm, {{"patterns", patterns}});
  }
  return out;
}

// The -a argument that lists the values of a kind.
std::string values_of(ValueKind kind, const std::string& fn) {
  return fish_quote("(" + fn + "_values " + std::string(query_name(kind)) + ")");
}

// What follows the condition in the `complete` line of an option.
std::string option_arguments(const Option& option, const std::string& fn) {
  std::string out;
  if (!option.short_name.empty()) {
    out += " -s " + fish_word(option.short_name.substr(1));
  }
  if (!option.long_name.empty()) {
    out += " -l " + fish_word(option.long_name.substr(2));
  }
  if (option.takes_value) {
    out += option.kind == ValueKind::path ? " -r -F" : " -r -f -a " + values_of(option.kind, fn);
  }
  if (!option.help.empty()) {
    out += " -d " + fish_quote(option.help);
  }
  return out;
}

// The `complete` lines of a node's positionals, each by its place, so that one listing names and
// one taking file names do not mix.
std::string positional_lines(const Node& node, const std::string& complete, const std::string& fn) {
  const std::string path = join_mapped(node.path, " ", fish_word);
  auto at_arg = [&](const std::string& place) {
    return complete + " -n " + fish_word(fn + "_at_arg " + place + " " + path);
  };
  std::string out;
  for (std::size_t i = 0; i < node.positionals.size(); ++i) {
    const Positional& positional = node.positionals[i];
    const std::string place = std::to_string(i) + (positional.multiple ? "+" : "");
    out +=
        at_arg(place) +
        (positional.kind == ValueKind::path ? " -F" : " -f -a " + values_of(positional.kind, fn)) +
        "\n";
  }
  if (node.has_multiple_option()) {
    out += at_arg("multi") + " -F\n";
  }
  return out;
}

// The `complete` lines of one node, after a blank line.
std::string node_lines(const Node& node, const std::string& complete, const std::string& fn) {
  const std::string c =
      complete + " -n " + fish_word(fn + "_at " + join_mapped(node.path, " ", fish_word));
  std::string out = "\n";
  for (const Word& sub : node.subcommands) {
    // -a takes fish code, so a name needs one more level of quoting.
    out += c + " -a " + fish_word(fish_word(sub.text)) + " -d " + fish_quote(sub.help) + "\n";
  }
  for (const Option& option : node.options) {
    out += c + option_arguments(option, fn) + "\n";
  }
  for (const Word& value : fixed_values(node)) {
    out += c + " -a " + fish_word(fish_word(value.text));
    if (!value.help.empty()) {
      out += " -d " + fish_quote(value.help);
    }
    out += "\n";
  }
  if (node.has_listed_positional()) {
    return out + positional_lines(node, complete, fn);
  }
  if (node.has_file_positional() || node.has_multiple_option()) {
    out += c + " -F\n";
  }
  return out;
}

}  // namespace

std::string fish_script(const std::vector<Node>& nodes) {
  const std::string& program = nodes.front().path.front();
  const std::string fn = "__" + identifier(program);
  const std::string complete = "complete -c " + fish_word(program);
  auto multi_options = [](const Node& node) { return value_option_names(node, true); };
  auto value_options = [](const Node& node) { return value_option_names(node, false); };
  auto subcommands = [](const Node& node) { return names_of(node.subcommands); };
  std::string out =
      fill(k_script, {{"program", program},
                      {"program_word", fish_word(program)},
                      {"fn", fn},
                      {"complete", complete},
                      {"complete_word", k_complete_word},
                      {"scope_options", join_mapped(scope_option_names(nodes), " ", fish_quote)},
                      {"multi_options", case_arms(nodes, k_multi_option_arm, multi_options)},
                      {"value_options", case_arms(nodes, k_value_option_arm, value_options)},
                      {"subcommands", case_arms(nodes, k_subcommand_arm, subcommands)}});
  for (const Node& node : nodes) {
    out += node_lines(node, complete, fn);
  }
  return out;
}

}  // namespace kestl::cli::completion
