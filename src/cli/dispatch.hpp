#pragma once

#include "commands/command.hpp"
#include "util/result.hpp"

namespace kestl::cli {

// Runs one command: init, completions and import directly, every other command
// after the repository has been opened.
Result<void> dispatch(const commands::Command& command);

}  // namespace kestl::cli
