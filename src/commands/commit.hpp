#pragma once

#include <string_view>

#include "link/execute.hpp"
#include "repo/repo.hpp"

// The automatic commit of a command that carried out its changes through a link::FileSystem.
namespace kestl::commands {

// Commits the repository as "kestl: {message}" (git::auto_commit) when `files` made the changes;
// what a dry run only accepted is never committed.
void commit_if_done(const repo::Repo& repo, const link::FileSystem& files,
                    std::string_view message);

}  // namespace kestl::commands
