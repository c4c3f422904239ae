#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "repo/repo.hpp"
#include "util/result.hpp"

// The one managed file a command that shows or edits a file works on.
namespace kestl::commands {

// The repository source of the one managed file `target` names, resolved with the --profile
// value. A directory target fails with "Target is a directory: {target}"; resolution errors come
// unchanged.
Result<std::filesystem::path> source_of_target(const repo::Repo& repo, std::string_view target,
                                               const std::optional<std::string>& profile);

// The file named by `target`, or without one by the file chosen in the picker (cancelling it gives
// Error::cancelled()): "config" is the configuration file, whether it exists or not; anything else
// is source_of_target.
Result<std::filesystem::path> chosen_source(const repo::Repo& repo,
                                            const std::optional<std::string>& target,
                                            const std::optional<std::string>& profile);

}  // namespace kestl::commands
