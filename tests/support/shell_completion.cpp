/*
 * Runs the real bash, fish and zsh completion on typed lines and turns what each shell offers into
 * Offers keyed by the typed line. Bash and fish start one process per line: bash calls _kestl
 * through a driver script and prints COMPREPLY, and fish prints `complete -C` output as text, a
 * tab, then the description. Zsh runs a single interactive session in a pseudo-terminal for all
 * lines, appending "### line" headers and records to a file that parse_records reads back. Every
 * shell goes through run_shell.
 */
#include "support/shell_completion.hpp"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "support/child.hpp"
#include "support/temp_dir.hpp"
#include "util/env.hpp"

namespace kestl::test {
namespace {

namespace fs = std::filesystem;

// Removes terminal colour sequences (ESC [ ... m).
std::string without_colours(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // On ESC followed by '[', jump to the next 'm', or to the end when none follows; the loop's
    // ++i then steps past it. For "\x1b[31mab", i goes from 0 to 4, then to 5, so "ab" is kept.
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      i = std::min(text.find('m', i), text.size());
      continue;
    }
    out += text[i];
  }
  return out;
}

std::vector<std::string> sorted(std::vector<std::string> words) {
  std::sort(words.begin(), words.end());
  return words;
}

// The words of a typed line; a trailing space starts an empty word.
std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : line) {
    if (c == ' ') {
      words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  // The last word is always pushed, so "" gives one empty word, "a b " gives "a", "b", "", and two
  // spaces in a row give an empty word between them.
  words.push_back(word);
  return words;
}

// bash: the completion function is called the way readline calls it, with COMP_WORDS
// and COMP_CWORD set, and prints COMPREPLY.
constexpr std::string_view k_bash_driver = R"(
source "$1" || exit 3
shift
COMP_WORDS=("$@")
COMP_CWORD=$(( $# - 1 ))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
_kestl kestl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
)";

// zsh completes only in its line editor. The session runs compinit with the script in
// $fpath, types each line from a zle-line-init hook, presses Tab (complete-word) and
// records every match that reaches compadd, with its display string, before it exits by
// itself.
constexpr std::string_view k_zsh_session = R"(
PS1='> '
stty columns 1000
unsetopt auto_list auto_menu list_ambiguous
setopt no_beep
fpath=($KESTL_TEST_FPATH $fpath)
autoload -Uz compinit
compinit -u -D

compadd() {
  local arg
  for arg in "$@"; do
    [[ $arg == -- ]] && break
    if [[ $arg == -[OAD] ]]; then
      builtin compadd "$@"
      return
    fi
  done
  local -a kt_hits kt_descs
  builtin compadd -O kt_hits "$@"
  local i=${@[(i)-d]}
  if (( i < $# )); then
    local name=${@[i+1]}
    if [[ $name == \(* ]]; then
      eval "kt_descs=$name"
    else
      kt_descs=("${(@P)name}")
    fi
    builtin compadd -D kt_descs "$@"
  fi
  for i in {1..$#kt_hits}; do
    print -r -- "${kt_hits[i]}"$'\t'"${kt_descs[i]}" >> $KESTL_TEST_OUT
  done
  builtin compadd "$@"
}

typeset -ga kt_lines
kt_lines=("${(@f)$(<$KESTL_TEST_LINES)}")
kt-next() {
  if (( ! $#kt_lines )); then
    BUFFER=exit
    zle .accept-line
    return
  fi
  print -r -- "### ${kt_lines[1]}" >> $KESTL_TEST_OUT
  BUFFER=${kt_lines[1]}
  CURSOR=$#BUFFER
  shift kt_lines
  zle complete-word
  BUFFER=
  zle .accept-line
}
zle -N zle-line-init kt-next
)";

}  // namespace

process::ProcessResult run_shell(std::vector<std::string> argv, const ShellPlace& place,
                                 const std::vector<std::pair<std::string, std::string>>& extra) {
  // Without a `timeout` program the shell runs with no time limit.
  if (env::program_on_path("timeout")) {
    argv.insert(argv.begin(), {"timeout", "60"});
  }
  process::Invocation call;
  call.argv = std::move(argv);
  call.cwd = place.cwd;
  call.env.assign(place.env.begin(), place.env.end());
  call.env.insert(call.env.end(), extra.begin(), extra.end());
  call.clear_env = place.clear_env;
  return run_or_fail(call);
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    // With no newline left, npos is clamped to the size so the rest becomes the last line; end + 1
    // then drops the break. "a\n\nb\n" gives "a", "", "b", with no empty line after the final
    // break.
    const std::size_t end = std::min(text.find('\n'), text.size());
    out.emplace_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return out;
}

std::vector<std::string> texts(const std::vector<Candidate>& candidates) {
  std::vector<std::string> out;
  for (const Candidate& candidate : candidates) {
    std::string text = candidate.text;
    // rfind at position 0 is a prefix test.
    if (text.rfind("./", 0) == 0) {
      text.erase(0, 2);
    }
    // A lone "/" is kept; "./" becomes "" and is dropped below.
    if (text.size() > 1 && text.back() == '/') {
      text.pop_back();
    }
    if (!text.empty()) {
      out.push_back(text);
    }
  }
  // Sorting first lets unique remove every duplicate, not only adjacent ones.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::string> lines(const std::vector<Case>& cases) {
  std::vector<std::string> out;
  for (const Case& c : cases) {
    out.push_back(c.line);
  }
  return out;
}

void expect_offers(const Offers& offers, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE("completing \"" + c.line + "\"");
    const auto found = offers.find(c.line);
    if (found == offers.end()) {
      ADD_FAILURE() << "no result";
      continue;
    }
    // The expected words are sorted but not deduplicated, so a case that lists a word twice never
    // matches.
    EXPECT_EQ(texts(found->second), sorted(c.expected));
  }
}

Offers complete_with_bash(const fs::path& script, const std::vector<std::string>& lines,
                          const ShellPlace& place) {
  Offers offers;
  for (const std::string& line : lines) {
    // "driver" becomes $0 and the script $1, which the driver shifts away, so COMP_WORDS holds
    // only the line's words and COMP_CWORD points at the last one.
    std::vector<std::string> argv = {
        "bash",   "--norc",       "--noprofile", "-c", std::string(k_bash_driver),
        "driver", script.string()};
    for (std::string& word : words_of(line)) {
      argv.push_back(std::move(word));
    }
    const process::ProcessResult r = run_shell(argv, place);
    EXPECT_TRUE(r.ok()) << line << ": " << r.err;
    EXPECT_EQ(r.err, "") << line;
    for (const std::string& text : lines_of(r.out)) {
      // printf with an empty COMPREPLY still prints one empty line; it becomes an empty candidate,
      // which texts() drops.
      offers[line].push_back({text, ""});
    }
    // Gives a line with no output an empty entry, so expect_offers compares it instead of
    // reporting "no result".
    offers.try_emplace(line);
  }
  return offers;
}

Offers complete_with_fish(const fs::path& script, const std::vector<std::string>& lines,
                          const ShellPlace& place) {
  Offers offers;
  for (const std::string& line : lines) {
    const process::ProcessResult r =
        run_shell({"fish", "--no-config", "-c", "source $argv[1]; or exit 3; complete -C $argv[2]",
                   script.string(), line},
                  place);
    EXPECT_TRUE(r.ok()) << line << ": " << r.err;
    EXPECT_EQ(r.err, "") << line;
    offers.try_emplace(line);
    for (const std::string& text : lines_of(r.out)) {
      // Text before the first tab, description after it; without a tab the description is empty.
      const std::size_t tab = text.find('\t');
      offers[line].push_back(
          {text.substr(0, tab), tab == std::string::npos ? std::string() : text.substr(tab + 1)});
    }
  }
  return offers;
}

Offers parse_records(const std::string& text) {
  Offers offers;
  std::string current;
  for (const std::string& record : lines_of(text)) {
    // A header starts the group for its line; records before any header are filed under "".
    if (record.rfind("### ", 0) == 0) {
      current = record.substr(4);
      offers.try_emplace(current);
      continue;
    }
    // Colour sequences are removed before splitting, so they are not kept in the text or the
    // description.
    const std::string plain = without_colours(record);
    const std::size_t tab = plain.find('\t');
    offers[current].push_back(
        {plain.substr(0, tab), tab == std::string::npos ? std::string() : plain.substr(tab + 1)});
  }
  return offers;
}

Offers complete_with_zsh(const fs::path& function_dir, const std::vector<std::string>& lines,
                         const fs::path& work, const ShellPlace& place) {
  write_file(work / "session.zsh", k_zsh_session);
  std::string all;
  for (const std::string& line : lines) {
    all += line + "\n";
  }
  write_file(work / "lines", all);
  std::error_code ec;
  // The session appends with >>, so output from an earlier run in the same `work` would otherwise
  // be parsed again.
  fs::remove(work / "zsh.out", ec);
  // The outer zsh runs the pty driver with $1 as the interactive shell to start and $2 as the
  // command typed into it, which sources the session.
  const process::ProcessResult r =
      run_shell({"zsh", "-f", "-c", std::string(k_pty_driver), "driver", "zsh -f -i",
                 "source " + (work / "session.zsh").string()},
                place,
                {{"KESTL_TEST_FPATH", function_dir.string()},
                 {"KESTL_TEST_OUT", (work / "zsh.out").string()},
                 {"KESTL_TEST_LINES", (work / "lines").string()}});
  EXPECT_TRUE(r.ok()) << r.describe() << "\n" << r.out << r.err;
  // Errors in the completion functions show on the terminal.
  for (const std::string_view sign : {"_arguments:", "_describe:", "command not found", "_kestl"}) {
    EXPECT_EQ(r.out.find(sign), std::string::npos) << "terminal:\n" << r.out;
  }
  Offers offers = parse_records(read_file(work / "zsh.out"));
  // Repeated lines share one key, so this counts distinct lines; a session that ended before
  // typing every line yields fewer headers and fails here.
  EXPECT_EQ(offers.size(), std::set<std::string>(lines.begin(), lines.end()).size())
      << "terminal:\n"
      << r.out;
  return offers;
}

}  // namespace kestl::test
