#pragma once

#include "commands/command.hpp"
#include "repo/repo.hpp"
#include "util/result.hpp"

// The command handlers, one per command word, in the order help lists them.
namespace kestl::commands {

Result<void> run_repo(const repo::Repo& repo, const RepoCommand& command);

}  // namespace kestl::commands
