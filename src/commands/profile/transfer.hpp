#pragma once

#include "commands/command.hpp"
#include "repo/repo.hpp"
#include "util/result.hpp"

// What `profile add` (copy) and `profile mv` (move) share.
namespace kestl::commands::profile {}  // namespace kestl::commands::profile
