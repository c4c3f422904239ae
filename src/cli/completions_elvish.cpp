// The elvish script: the nodes become a map keyed by full path, and one argument
// completer walks the typed words through it.
#include <string>
#include <vector>

#include "cli/completions_tree.hpp"

namespace kestl::cli::completion {
namespace {

// {{nodes}} holds one map entry per node.
constexpr std::string_view k_script = R"(# elvish completion for {{program}}. Load it with
#   eval ({{program}} completions elvish | slurp)

use str

set edit:completion:arg-completer[{{quoted_program}}] = {|@words|
    var nodes = [
{{nodes}}
    ]
    var names = {|pairs| each {|p| put $p[0] } $pairs }
    var offer = {|pairs|
        for p $pairs {
            if (eq $p[1] '') {
                edit:complex-candidate $p[0]
            } else {
                edit:complex-candidate $p[0] &display=$p[0]' -- '$p[1]
            }
        }
    }
    var path = {{quoted_program}}
    var skip = $false
    var multi = $false
    var rest = $false
    var npos = (num 0)
    for w $words[1..-1] {
        var node = $nodes[$path]
        if $skip {
            set skip = $false
        } elif (and (not $rest) (str:has-prefix $w -)) {
            set multi = $false
            if (eq $w --) {
                set rest = $true
            } elif (has-value $node[multi-options] $w) {
                set multi = $true
            } elif (has-value $node[value-options] $w) {
                set skip = $true
            }
        } elif $multi {
            nop
        } elif (and (not $rest) (== $npos 0) (has-value [($names $node[subcommands])] $w)) {
            set path = $path' '$w
        } else {
            set npos = (+ $npos 1)
        }
    }
    var node = $nodes[$path]
    var seed = $words[-1]
    if $skip {
        edit:complete-filename $seed
    } elif (and (not $rest) (str:has-prefix $seed -)) {
        $offer $node[options]
    } elif $multi {
        edit:complete-filename $seed
    } else {
        if (and (not $rest) (== $npos 0)) {
            $offer $node[subcommands]
        }
        var max = $node[max-positionals]
        if (or (< $max 0) (< $npos $max)) {
            if (> (count $node[words]) 0) {
                $offer $node[words]
            } else {
                edit:complete-filename $seed
            }
        }
    }
}
)";

// One map entry per node, keyed by its quoted full path. subcommands, options and words are lists
// of [text help] pairs for $offer, while value-options and multi-options are plain name lists the
// walk tests with has-value. max-positionals goes through num so the script's < and == compare
// numbers.
constexpr std::string_view k_node = R"(        &{{path}}=[
            &subcommands={{subcommands}}
            &options={{options}}
            &value-options={{value_options}}
            &multi-options={{multi_options}}
            &words={{words}}
            &max-positionals=(num {{max_positionals}})
        ]
)";

// A single-quoted elvish string: a quote is written twice.
std::string elvish_quote(std::string_view text) {
  // Inside single quotes elvish takes every other character, including $, ( and `, as literal
  // text. Example: it's becomes 'it''s'.
  std::string out = "'";
  for (const char c : text) {
    out += c;
    if (c == '\'') {
      out += '\'';
    }
  }
  return out + "'";
}

// An empty list gives [], and has-value on it is false, so at such a node no word sets skip or
// multi.
std::string elvish_list(const std::vector<std::string>& items) {
  return "[" + join_mapped(items, " ", elvish_quote) + "]";
}

// A list of [word help] pairs.
std::string elvish_pairs(const std::vector<Word>& words) {
  // An empty help becomes '', for which $offer emits the bare candidate without a ' -- ' display
  // part.
  std::vector<std::string> pairs;
  for (const Word& word : words) {
    pairs.push_back("[" + elvish_quote(word.text) + " " + elvish_quote(word.help) + "]");
  }
  return "[" + join(pairs, " ") + "]";
}

std::string node_entry(const Node& node) {
  // Each spelling of an option (short and long) becomes its own pair carrying the same help, so
  // both are offered after a '-'.
  std::vector<Word> options;
  for (const Option& option : node.options) {
    for (const std::string& name : option.names()) {
      options.push_back({name, option.help});
    }
  }
  // Value options carry no kind here: after any of them the script completes file names, and
  // positionals without fixed words also get file names.
  return fill(k_node, {{"path", elvish_quote(join(node.path, " "))},
                       {"subcommands", elvish_pairs(node.subcommands)},
                       {"options", elvish_pairs(options)},
                       {"value_options", elvish_list(value_option_names(node, false))},
                       {"multi_options", elvish_list(value_option_names(node, true))},
                       {"words", elvish_pairs(fixed_values(node))},
                       {"max_positionals", std::to_string(node.max_positionals())}});
}

}  // namespace

// The first node must be the root; the first word of its path is the program name, and it is also
// the key the walk starts from in $nodes.
std::string elvish_script(const std::vector<Node>& nodes) {
  const std::string& program = nodes.front().path.front();
  std::string entries;
  for (const Node& node : nodes) {
    entries += node_entry(node);
  }
  // The completer is registered under the quoted program name.
  return fill(
      k_script,
      {{"program", program}, {"quoted_program", elvish_quote(program)}, {"nodes", entries}});
}

}  // namespace kestl::cli::completion
