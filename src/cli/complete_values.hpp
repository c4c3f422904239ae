#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/grammar.hpp"

// The values the completion scripts offer beyond the grammar's own words (profiles, groups,
// managed files), which only the repository knows. The scripts ask the program through a hidden
// entry point, `kestl __complete KIND [--profile NAME] [--parts] [-- WORD]`. It is no command
// of the grammar, so help, the manual page and the completions never show it.
namespace kestl::cli {

// The first argument that selects the hidden entry point.
inline constexpr std::string_view k_complete_word = "__complete";

// The name a script gives a kind when it asks for its values: "profiles", "storages",
// "groups", "files" or "secrets"; empty for path, whose values the shells find themselves.
std::string_view query_name(ValueKind kind);

// Whether the values of the kind are HOME paths (managed files, sensitive files), spelled to
// suit the word typed and completed one directory at a time where a shell wants that.
bool is_home_path_kind(ValueKind kind);

// One question of a script.
struct ValueQuery {
  ValueKind kind = ValueKind::path;
  std::optional<std::string> profile{};  // the storage typed on the line; narrows managed files
  bool parts = false;  // only the values starting with `word`, each cut after the next '/'
  std::string word{};  // the text typed so far; it also chooses how HOME paths are spelled
};

// The query in the arguments after k_complete_word, KIND [--profile NAME] [--parts] [-- WORD];
// nothing when they are not one (an unknown kind, path included, or a stray argument).
std::optional<ValueQuery> parse_value_query(const std::vector<std::string>& args);

// The ways to type the HOME-relative `rels` that suit `word`: after "~/" or "$HOME/" when it
// starts so, as absolute paths when it starts with '/'; otherwise relative to HOME, and those
// below the current directory also relative to it. `here` is the current directory relative to
// HOME, nothing when it lies outside. Each of these reads back as the same file when a command
// resolves it. Sorted, each once.
std::vector<std::string> home_path_spellings(const std::vector<std::string>& rels,
                                             const std::filesystem::path& home,
                                             const std::optional<std::filesystem::path>& here,
                                             std::string_view word);

// Of `values`, those that start with `word`, each cut after the first '/' past it, so that a
// directory is offered once instead of every file below it. Sorted, each once.
std::vector<std::string> next_parts(const std::vector<std::string>& values, std::string_view word);

// The hidden entry point: answers the query in `args` (what follows k_complete_word) from the
// repository that every command would open, one value a line on standard output. Reads only
// what the kind needs, never runs git or walks HOME, creates nothing, asks nothing and takes no
// lock. On any error, or for arguments that are no query, it prints nothing. Always status 0.
int complete_values(const std::vector<std::string>& args);

}  // namespace kestl::cli
