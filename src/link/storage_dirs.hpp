#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "repo/storage.hpp"

// The directory of a storage as the commands may enter it. A storage reached through a symbolic
// link (profiles/evil -> ../.., which a cloned repository can carry) is never entered: everything
// done there would be done wherever the link points.
namespace kestl::link {

// The storage's directory for a walk; nothing, with a warning naming the
// link, when a symbolic link is on the way to it.
std::optional<std::filesystem::path> storage_dir_to_walk(const std::filesystem::path& root,
                                                         const repo::Storage& storage);

// The directories of common/ and of each profile directory in profiles/ that a walk may enter,
// profiles in listing order; a warning names each symbolic link passed over.
std::vector<std::filesystem::path> storage_dirs_to_walk(const std::filesystem::path& root);

}  // namespace kestl::link
