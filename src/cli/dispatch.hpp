#pragma once

#include "commands/command.hpp"
#include "util/result.hpp"

// The one place that opens and locks the repository for the commands that need it, decided from
// each command's type, before its handler runs.
namespace kestl::cli {

// Runs one command: init, completions and import directly, every other command
// after the repository has been opened.
Result<void> dispatch(const commands::Command& command);

}  // namespace kestl::cli
