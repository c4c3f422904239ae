// The PowerShell script: tables keyed by full path (joined with ';') drive the walk over
// the typed words, and a switch on the path gives each node's candidates.
#include <string>
#include <vector>

#include "cli/completions_tree.hpp"

namespace kestl::cli::completion {
namespace {

// {{tables}} holds the hashtables the walk reads, {{arms}} one switch arm per node.
constexpr std::string_view k_script = R"(# PowerShell completion for {{program}}. Load it with
#   {{program}} completions powershell | Out-String | Invoke-Expression

Register-ArgumentCompleter -Native -CommandName {{quoted_program}} -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)

    function {{candidate}}([string]$text, [string]$kind, [string]$tip) {
        if (-not $tip) { $tip = $text }
        [System.Management.Automation.CompletionResult]::new($text, $text, $kind, $tip)
    }

{{tables}}

    $command = {{quoted_program}}
    $skip = $false
    $multi = $false
    $rest = $false
    $npos = 0
    foreach ($element in @($commandAst.CommandElements | Select-Object -Skip 1)) {
        # The word under the cursor is $wordToComplete, not a typed word.
        if ($element.Extent.EndOffset -ge $cursorPosition) { break }
        $word = $element.Extent.Text
        if ($skip) {
            $skip = $false
        } elseif (-not $rest -and $word.StartsWith('-')) {
            $multi = $false
            if ($word -ceq '--') {
                $rest = $true
            } elseif ($multiOptions[$command] -ccontains $word) {
                $multi = $true
            } elseif ($valueOptions[$command] -ccontains $word) {
                $skip = $true
            }
        } elseif ($multi) {
        } elseif (-not $rest -and $npos -eq 0 -and $subcommands[$command] -ccontains $word) {
            $command = "$command;$word"
        } else {
            $npos++
        }
    }

    $wantOptions = -not $rest -and $wordToComplete.StartsWith('-')
    # Returning nothing lets PowerShell complete file names.
    if ($skip -or ($multi -and -not $wantOptions)) { return }
    $candidates = switch -CaseSensitive -Exact ($command) {
{{arms}}
    }
    $candidates | Where-Object {
        $_.CompletionText.StartsWith($wordToComplete, [System.StringComparison]::Ordinal)
    }
}
)";

// A single-quoted PowerShell string. PowerShell also takes the typographic single
// quotes (U+2018 to U+201B) as quote characters, so they are doubled as well.
std::string powershell_quote(std::string_view text) {
  std::string out = "'";
  // Walks byte by byte, so a multi-byte UTF-8 character is copied one byte at a time unless it is
  // one of the quotes caught below.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      // A plain ' is doubled, so it's becomes 'it''s'.
      out += "''";
      continue;
    }
    // The quotes U+2018 to U+201B are three UTF-8 bytes each: E2 80, then 98 to 9B. The size check
    // makes sure a third byte exists before it is read.
    if (text.substr(i, 2) == "\xE2\x80" && i + 2 < text.size()) {
      const unsigned char third = static_cast<unsigned char>(text[i + 2]);
      if (third >= 0x98 && third <= 0x9B) {
        const std::string_view quote = text.substr(i, 3);
        // Example: ’ (E2 80 99) is written twice, six bytes in all.
        out.append(quote).append(quote);
        // Together with the loop's ++i, this moves past all three bytes of the quote.
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out + "'";
}

// Produces a PowerShell array literal such as @('a', 'b'), or @() for no items.
std::string powershell_list(const std::vector<std::string>& items) {
  return "@(" + join_mapped(items, ", ", powershell_quote) + ")";
}

std::string key_of(const Node& node) {
  // Joined with ';' to match the keys the walk builds with "$command;$word", for example
  // 'kestl;profile;add'.
  return powershell_quote(join(node.path, ";"));
}

// The hashtable `name` from each node's path to its non-empty `items_of(node)`.
template <class Select>
std::string table(std::string_view name, const std::vector<Node>& nodes, Select items_of) {
  std::string out = "    $" + std::string(name) + " = @{\n";
  for (const Node& node : nodes) {
    const std::vector<std::string> items = items_of(node);
    // A node with nothing to list gets no key. Indexing a missing key gives $null, and -ccontains
    // on $null is false, so the walk neither steps nor skips at that node.
    if (!items.empty()) {
      out += "        " + key_of(node) + " = " + powershell_list(items) + "\n";
    }
  }
  return out + "    }\n";
}

std::string candidate_line(const std::string& candidate, std::string_view text,
                           std::string_view kind, std::string_view help) {
  // kind is written bare as a CompletionResultType name (ParameterName or ParameterValue). An
  // empty help reaches the candidate function as '', which then uses the text as the tooltip.
  return "                " + candidate + " " + powershell_quote(text) + " " + std::string(kind) +
         " " + powershell_quote(help) + "\n";
}

std::string value_lines(const std::string& candidate, const std::vector<Word>& words) {
  std::string out;
  for (const Word& word : words) {
    out += candidate_line(candidate, word.text, "ParameterValue", word.help);
  }
  return out;
}

// One branch of an arm's if/elseif chain; `lines` are its candidates.
std::string branch(std::string_view keyword, std::string_view condition, const std::string& lines) {
  // The closing brace carries no newline, so the next branch, beginning with " elseif", continues
  // on the same line as "} elseif (...) {".
  return std::string(keyword) + " (" + std::string(condition) + ") {\n" + lines + "            }";
}

std::string switch_arm(const Node& node, const std::string& candidate) {
  std::string options;
  for (const Option& option : node.options) {
    for (const std::string& name : option.names()) {
      options += candidate_line(candidate, name, "ParameterName", option.help);
    }
  }
  // Options come first and are the only candidates while $wantOptions is true. The if is emitted
  // even when the node has no options; it then yields nothing, and PowerShell falls back to file
  // names.
  std::string out =
      "        " + key_of(node) + " {\n            " + branch("if", "$wantOptions", options);
  if (!node.subcommands.empty()) {
    // Sub-commands are offered only before the first positional and before "--", the same test the
    // walk uses to step into one.
    out +=
        branch(" elseif", "-not $rest -and $npos -eq 0", value_lines(candidate, node.subcommands));
  }
  if (const auto values = fixed_values(node); !values.empty()) {
    const int max = node.max_positionals();
    // A negative maximum means no limit, so the branch becomes $true. Otherwise, for example, max
    // 1 gives "$npos -lt 1", which offers the values only for the first positional. Nodes without
    // fixed values get no branch, so the arm returns nothing and file names are completed.
    out += branch(" elseif", max < 0 ? "$true" : "$npos -lt " + std::to_string(max),
                  value_lines(candidate, values));
  }
  // The arm ends with a newline, eight spaces and "}" on a line of its own.
  return out + "\n        }\n";
}

}  // namespace

std::string powershell_script(const std::vector<Node>& nodes) {
  const std::string& program = nodes.front().path.front();
  // Example: for the program kestl this gives New-kestlCandidate, the function the script defines
  // at {{candidate}} and calls in every arm.
  const std::string candidate = "New-" + identifier(program) + "Candidate";
  // The three hashtables the walk reads, emitted in this order into the script block at
  // {{tables}}; false selects the single-value options and true the multi-valued ones.
  const std::string tables =
      table("subcommands", nodes, [](const Node& node) { return names_of(node.subcommands); }) +
      table("valueOptions", nodes,
            [](const Node& node) { return value_option_names(node, false); }) +
      table("multiOptions", nodes, [](const Node& node) { return value_option_names(node, true); });
  // One switch arm per node, matched exactly and case-sensitively against the path the walk ends
  // on.
  std::string arms;
  for (const Node& node : nodes) {
    arms += switch_arm(node, candidate);
  }
  return fill(k_script, {{"program", program},
                         {"quoted_program", powershell_quote(program)},
                         {"candidate", candidate},
                         {"tables", tables},
                         {"arms", arms}});
}

}  // namespace kestl::cli::completion
