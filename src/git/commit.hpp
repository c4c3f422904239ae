#pragma once

#include <string_view>

#include "repo/config.hpp"
#include "repo/repo.hpp"

// The automatic commit that follows a change to the repository, and the settings that allow it.
namespace kestl::git {

// Put in front of every automatic commit message.
inline constexpr std::string_view k_commit_prefix = "kestl: ";

// Whether the configuration lets kestl use git: available is true and enable is absent or true.
bool git_enabled(const repo::Config& config);

// Whether the configuration allows the automatic commit: git_enabled and auto_commit is true.
bool auto_commit_enabled(const repo::Config& config);

// Commits the whole repository as "kestl: {message}" when auto_commit_enabled allows it and
// something changed. Never fails: a failure is printed as the warning
// "Automatic commit failed: {error}" (the error's message without causes).
void auto_commit(const repo::Repo& repo, std::string_view message);

}  // namespace kestl::git
