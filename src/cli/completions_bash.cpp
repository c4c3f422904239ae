// The bash script: one function looks up a node's words by its full path, and the
// completion function walks the typed words with it.
#include <string>
#include <vector>

#include "cli/completions_tree.hpp"

namespace kestl::cli::completion {
namespace {

// {{cases}} holds one `case` arm per node. `-o nosort` (bash 4.4 and later) keeps the
// commands in the order of the help.
constexpr std::string_view k_script = R"(# bash completion for {{program}}. Load it with
#   source <({{program}} completions bash)
# or append it to ~/.bash_completion.

# Sets opts, subs, valopts, multiopts, words and maxpos for the command path $1.
{{fn}}_node() {
    opts=() subs=() valopts=() multiopts=() words=() maxpos=0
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

{{fn}}() {
    local cur=${COMP_WORDS[COMP_CWORD]} node={{quoted_program}} w i skip=0 multi=0 rest=0 npos=0 maxpos
    local -a opts subs valopts multiopts words
    COMPREPLY=()
    {{fn}}_node "$node"
    for (( i = 1; i < COMP_CWORD; i++ )); do
        w=${COMP_WORDS[i]}
        if (( skip )); then
            # --to=x arrives as the three words --to, = and x.
            [[ $w == = ]] || skip=0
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
        {{fn}}_files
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

std::string sh_array(const std::vector<std::string>& items) {
  return "(" + join_mapped(items, " ", sh_quote) + ")";
}

// The `case` arm that sets the words of `node`; lists it lacks keep their empty default.
std::string node_case(const Node& node) {
  std::string out = "        " + sh_quote(join(node.path, " ")) + ")\n";
  auto set = [&out](std::string_view variable, const std::string& value) {
    out.append("            ").append(variable).append("=").append(value).append("\n");
  };
  set("opts", sh_array(all_option_names(node)));
  if (!node.subcommands.empty()) {
    set("subs", sh_array(names_of(node.subcommands)));
  }
  if (const auto names = value_option_names(node, false); !names.empty()) {
    set("valopts", sh_array(names));
  }
  if (const auto names = value_option_names(node, true); !names.empty()) {
    set("multiopts", sh_array(names));
  }
  if (const auto values = fixed_values(node); !values.empty()) {
    set("words", sh_array(names_of(values)));
  }
  if (node.max_positionals() != 0) {
    set("maxpos", std::to_string(node.max_positionals()));
  }
  return out + "            ;;\n";
}

}  // namespace

std::string bash_script(const std::vector<Node>& nodes) {
  const std::string& program = nodes.front().path.front();
  std::string cases;
  for (const Node& node : nodes) {
    cases += node_case(node);
  }
  return fill(k_script, {{"program", program},
                         {"quoted_program", sh_quote(program)},
                         {"fn", "_" + identifier(program)},
                         {"cases", cases}});
}

}  // namespace kestl::cli::completion
