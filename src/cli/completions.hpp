#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/grammar.hpp"
#include "commands/command.hpp"
#include "util/result.hpp"

namespace kestl::cli {

// The completion script for `shell` (a name from the shell table in completions.cpp, such
// as "bash"), generated from `root`; nothing for any other name (case-sensitive).
std::optional<std::string> completion_script(const CommandSpec& root, std::string_view shell);

// The `completions` command: writes the script for the grammar of command_tree() to
// standard output, or fails with "Unsupported shell: {shell}".
Result<void> write_completions(const commands::CompletionsCommand& command);

}  // namespace kestl::cli
