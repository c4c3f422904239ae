#pragma once

#include "cli/grammar.hpp"
#include "commands/command.hpp"

namespace kestl::cli {

// Moves the parsed arguments into the command's struct, unchanged and unvalidated.
// The path must come from parse_command_line, so it always names a known command.
commands::Command to_command(const ParsedCommand& parsed);

}  // namespace kestl::cli
