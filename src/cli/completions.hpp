#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/grammar.hpp"
#include "commands/command.hpp"
#include "util/result.hpp"

// Tab completion for each shell kestl supports, generated from the command grammar itself so that
// it follows every change to the commands.
namespace kestl::cli {

// The completion script for `shell` (a name from the shell table in completions.cpp, such
// as "bash"), generated from `root`; nothing for any other name (case-sensitive).
std::optional<std::string> completion_script(const CommandSpec& root, std::string_view shell);

// The `completions` command: writes the script for the grammar of command_tree() to
// standard output, or fails with "Unsupported shell: {shell}".
Result<void> write_completions(const commands::CompletionsCommand& command);

}  // namespace kestl::cli
