// The bash script: one function looks up a node's words by its full path, and the
// completion function walks the typed words with it.
#include <string>
#include <vector>

#include "cli/complete_values.hpp"
#include "cli/completions_tree.hpp"

namespace kestl::cli::completion {
namespace {

// {{cases}} holds one `case` arm per node. `-o nosort` (bash 4.4 and later) keeps the
// commands in the order of the help.
constexpr std::string_view k_script = R"(# bash completion for {{program}}. Load it with
#   source <({{program}} completions bash)
# or append it to ~/.bash_completion.

# Sets opts, subs, valopts, multiopts, words and maxpos for the command path $1, and
# the kinds of value the program lists: kinds by positional (the last one repeats) and
# optkinds as option-kind pairs; an empty kind means file names.
{{fn}}_node() {
    opts=() subs=() valopts=() multiopts=() words=() maxpos=0 kinds=() optkinds=()
    case $1 in
{{cases}}
    esac
}

{{fn}}_has() {
    local want=$1 w
    shift
    for w; do
        [[ $w == "$want" ]] && return 0
    done
    return 1
}

# Adds the arguments that start with $cur.
{{fn}}_offer() {
    local w
    for w; do
        [[ $w == "$cur"* ]] && COMPREPLY+=("$w")
    done
    return 0
}

# Adds the file names that start with $cur; readline's own completion takes over
# when there are none (~user, $VAR).
{{fn}}_files() {
    local f
    compopt -o filenames -o bashdefault -o default 2>/dev/null
    while IFS= read -r f; do
        COMPREPLY+=("$f")
    done < <(compgen -f -- "$cur")
    return 0
}

# Sets kind to the kind of value option $1 takes.
{{fn}}_option_kind() {
    local i
    kind=
    for (( i = 0; i + 1 < ${#optkinds[@]}; i += 2 )); do
        [[ ${optkinds[i]} == "$1" ]] && kind=${optkinds[i + 1]}
    done
    return 0
}

# Adds the values of kind $1 that start with $cur, one directory at a time, as the
# program lists them (in the storage $scope names, when one was typed); file names
# when $1 is empty.
{{fn}}_values() {
    if [[ -z $1 ]]; then
        {{fn}}_files
        return 0
    fi
    local value
    local -a query=({{complete_word}} "$1" --parts)
    [[ -n $scope ]] && query+=(--profile "$scope")
    while IFS= read -r value; do
        COMPREPLY+=("$value")
    done < <(command {{quoted_program}} "${query[@]}" -- "$cur" 2>/dev/null)
    # A directory is completed further, so no space follows it.
    if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == */ ]]; then
        compopt -o nospace 2>/dev/null
    fi
    return 0
}

{{fn}}() {
    local cur=${COMP_WORDS[COMP_CWORD]} node={{quoted_program}} w i skip=0 multi=0 rest=0 npos=0 maxpos
    local valopt= scope= kind=
    local -a opts subs valopts multiopts words kinds optkinds
    COMPREPLY=()
    {{fn}}_node "$node"
    for (( i = 1; i < COMP_CWORD; i++ )); do
        w=${COMP_WORDS[i]}
        if (( skip )); then
            # --to=x arrives as the three words --to, = and x.
            if [[ $w != = ]]; then
                skip=0
                {{fn}}_option_kind "$valopt"
                [[ $kind == {{scope_kind}} ]] && scope=$w
            fi
            continue
        fi
        if (( ! rest )) && [[ $w == -* ]]; then
            multi=0
            if [[ $w == -- ]]; then
                rest=1
            elif {{fn}}_has "$w" "${multiopts[@]}"; then
                multi=1
            elif {{fn}}_has "$w" "${valopts[@]}"; then
                skip=1
                valopt=$w
            fi
            continue
        fi
        if (( multi )); then
            continue
        fi
        if (( ! rest && npos == 0 )) && {{fn}}_has "$w" "${subs[@]}"; then
            node="$node $w"
            {{fn}}_node "$node"
            continue
        fi
        npos=$(( npos + 1 ))
    done
    if (( skip )); then
        [[ $cur == = ]] && cur=
        {{fn}}_option_kind "$valopt"
        {{fn}}_values "$kind"
    elif (( ! rest )) && [[ $cur == -* ]]; then
        {{fn}}_offer "${opts[@]}"
    elif (( multi )); then
        {{fn}}_files
    else
        if (( ! rest && npos == 0 )); then
            {{fn}}_offer "${subs[@]}"
        fi
        if (( maxpos < 0 || npos < maxpos )); then
            if (( ${#words[@]} )); then
                {{fn}}_offer "${words[@]}"
            elif (( ${#kinds[@]} )); then
                {{fn}}_values "${kinds[npos < ${#kinds[@]} ? npos : ${#kinds[@]} - 1]}"
            else
                {{fn}}_files
            fi
        fi
    fi
    return 0
}

if (( BASH_VERSINFO[0] > 4 || (BASH_VERSINFO[0] == 4 && BASH_VERSINFO[1] >= 4) )); then
    complete -F {{fn}} -o nosort {{quoted_program}}
else
    complete -F {{fn}} {{quoted_program}}
fi
)";

// An empty list gives (), the same empty array that the script's _node function resets every
// variable to before its `case`, so an empty assignment changes nothing.
std::string sh_array(const std::vector<std::string>& items) {
  return "(" + join_mapped(items, " ", sh_quote) + ")";
}

// The `case` arm that sets the words of `node`; lists it lacks keep their empty default.
std::string node_case(const Node& node) {
  // The arm's pattern is the node's full path joined with single spaces, the same form the
  // completion function builds in $node (for example "kestl profile add"). This is what keeps
  // `add` under `profile` and `add` under the root in separate arms. Quoting the pattern makes
  // bash match it literally rather than as a glob.
  std::string out = "        " + sh_quote(join(node.path, " ")) + ")\n";
  // Appends one assignment line indented inside the arm; the value is already shell syntax (an
  // array literal or a number), so it is not quoted again here.
  auto set = [&out](std::string_view variable, const std::string& value) {
    out.append("            ").append(variable).append("=").append(value).append("\n");
  };
  set("opts", sh_array(all_option_names(node)));
  if (!node.subcommands.empty()) {
    set("subs", sh_array(names_of(node.subcommands)));
  }
  // With false, these are the options taking a single value: the walk sets skip=1 after one of
  // them and remembers it in valopt, so the next word is not read as a sub-command or positional.
  if (const auto names = value_option_names(node, false); !names.empty()) {
    set("valopts", sh_array(names));
  }
  // With true, these are the multi-valued options: after one of them the walk sets multi=1 and
  // ignores every word up to the next one starting with '-'.
  if (const auto names = value_option_names(node, true); !names.empty()) {
    set("multiopts", sh_array(names));
  }
  // When words is non-empty, the script offers it for positionals ahead of kinds and file names.
  if (const auto values = fixed_values(node); !values.empty()) {
    set("words", sh_array(names_of(values)));
  }
  // A node with max_positionals() of 0 keeps maxpos=0 from the reset, which makes `npos < maxpos`
  // false, so no positional is offered. A negative value passes through `maxpos < 0` as no limit.
  // Example: with maxpos=1 and one positional already typed, npos=1 and nothing is offered.
  if (node.max_positionals() != 0) {
    set("maxpos", std::to_string(node.max_positionals()));
  }
  // One kind per positional, in order. The script indexes kinds by npos and clamps the index to
  // the last entry, so with two kinds the third positional (npos=2) uses the second kind.
  if (node.has_listed_positional()) {
    std::vector<std::string> kinds;
    for (const Positional& positional : node.positionals) {
      kinds.emplace_back(query_name(positional.kind));
    }
    set("kinds", sh_array(kinds));
  }
  // A flat list of option-name and kind pairs, one pair per spelling of each option, which
  // _option_kind reads two at a time. Path options are left out, so looking one up leaves kind
  // empty and _values falls back to file names.
  std::vector<std::string> option_kinds;
  for (const Option& option : node.options) {
    if (option.kind == ValueKind::path) {
      continue;
    }
    for (const std::string& name : option.names()) {
      option_kinds.push_back(name);
      option_kinds.emplace_back(query_name(option.kind));
    }
  }
  if (!option_kinds.empty()) {
    set("optkinds", sh_array(option_kinds));
  }
  // The `;;` ends the arm.
  return out + "            ;;\n";
}

}  // namespace

// nodes.front() is taken as the root and the first word of its path as the program name, so nodes
// must not be empty.
std::string bash_script(const std::vector<Node>& nodes) {
  const std::string& program = nodes.front().path.front();
  std::string cases;
  for (const Node& node : nodes) {
    cases += node_case(node);
  }
  // fn puts an underscore before identifier(program), and every helper function in the script is
  // named from it. When the walk skips the value of an option whose kind equals scope_kind, it
  // keeps that value in $scope, and _values then passes it on as --profile.
  return fill(k_script, {{"program", program},
                         {"quoted_program", sh_quote(program)},
                         {"fn", "_" + identifier(program)},
                         {"complete_word", k_complete_word},
                         {"scope_kind", query_name(ValueKind::storage)},
                         {"cases", cases}});
}

}  // namespace kestl::cli::completion
