#pragma once

#include "commands/command.hpp"
#include "repo/repo.hpp"
#include "util/result.hpp"

// The command handlers, one per command word, in the order help lists them.
namespace kestl::commands {

Result<void> run_init(const InitCommand& command);
Result<void> run_repo(const repo::Repo& repo, const RepoCommand& command);
Result<void> run_exclude(const repo::Repo& repo, const ExcludeCommand& command);
Result<void> run_source_path(const repo::Repo& repo, const SourcePathCommand& command);

}  // namespace kestl::commands
