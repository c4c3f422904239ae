#pragma once

// Drives the real shells' completion of typed command lines with a generated completion script
// loaded: bash and fish without a terminal, zsh in a pseudo-terminal run by its zpty module.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/process.hpp"

namespace kestl::test {

// Where the shells run.
struct ShellPlace {
  std::filesystem::path cwd;
  // Set on top of our environment, or with `clear_env` the whole environment.
  std::map<std::string, std::string> env{};
  bool clear_env = false;
};

// Runs `argv` at `place` with `extra` variables on top, to its end; a hung shell is ended
// after a minute, and the test fails instead of hanging.
process::ProcessResult run_shell(
    std::vector<std::string> argv, const ShellPlace& place,
    const std::vector<std::pair<std::string, std::string>>& extra = {});

// The lines of a text, without their line breaks.
std::vector<std::string> lines_of(std::string_view text);

// One candidate a shell offered, with the description it would show (if any).
struct Candidate {
  std::string text;
  std::string description;
};
// The candidates for each completed line.
using Offers = std::map<std::string, std::vector<Candidate>>;

// The candidate texts, sorted, without duplicates; "./name" and "dir/" as "name", "dir".
std::vector<std::string> texts(const std::vector<Candidate>& candidates);

// A line as typed and exactly what completing its last word offers (as texts() gives them).
struct Case {
  std::string line;
  std::vector<std::string> expected;
};

// The typed lines of the cases, in order.
std::vector<std::string> lines(const std::vector<Case>& cases);
// Expects every case's line among the offers with exactly its candidates.
void expect_offers(const Offers& offers, const std::vector<Case>& cases);

// The candidates of each line, from the bash completion function called the way readline
// calls it. Expects bash to succeed and write nothing on standard error.
Offers complete_with_bash(const std::filesystem::path& script,
                          const std::vector<std::string>& lines, const ShellPlace& place);

// The candidates of each line with their descriptions, from fish's `complete -C`. Expects fish to
// succeed and write nothing on standard error.
Offers complete_with_fish(const std::filesystem::path& script,
                          const std::vector<std::string>& lines, const ShellPlace& place);

// The candidates of each line with their display strings, from an interactive zsh that has
// `function_dir` (holding _kestl) on its $fpath and presses Tab after each line. `work` is a
// directory for the session's files. Expects no completion error on the terminal.
Offers complete_with_zsh(const std::filesystem::path& function_dir,
                         const std::vector<std::string>& lines, const std::filesystem::path& work,
                         const ShellPlace& place);

// For `zsh -f -c`: runs the command $1 in a pseudo-terminal, types $2 into it and waits until
// it exits; prints what it showed.
inline constexpr std::string_view k_pty_driver = R"(
zmodload zsh/zpty || exit 3
zpty kt "$1"
zpty -w kt "$2"
local line
while zpty -r kt line; do
  print -rn -- "$line"
done
zpty -d kt
)";

// Parses "### line" headers, each followed by "text<TAB>display" records, as the zsh session
// writes them; colour sequences are dropped.
Offers parse_records(const std::string& text);

}  // namespace kestl::test
