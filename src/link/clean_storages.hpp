#pragma once

#include <filesystem>
#include <vector>

#include "link/execute.hpp"

// The clean-up of directories left empty in the repository's storages.
namespace kestl::link {

// The empty directories below common/ and each profiles/<name>/ (never those roots), relative to
// the repository root, deepest first, removed through `files`: a parent that holds nothing but
// such directories goes too. One that rmdir refuses is left out, and so are its parents.
std::vector<std::filesystem::path> clean_storages(const std::filesystem::path& root,
                                                  FileSystem& files);

}  // namespace kestl::link
