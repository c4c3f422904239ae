#pragma once

#include <filesystem>
#include <vector>

#include "repo/managed_file.hpp"
#include "util/result.hpp"

namespace kestl::repo {

// Every managed file of the repository at `root`, sorted by rel, then profile, then source
// (paths component by component). A missing root gives an empty list. Fails only when the
// ignore patterns cannot be compiled at all.
Result<std::vector<ManagedFile>> scan_repository(const std::filesystem::path& root);

}  // namespace kestl::repo
