#pragma once

#include <filesystem>
#include <vector>

// The clean-up of directories left empty in the repository's storages.
namespace kestl::commands {

// The empty directories below common/ and each profiles/<name>/ (never those roots), relative to
// the repository root, in the order they were met, deepest first. A real run removes them as it
// goes, so a parent emptied by its children goes too; one that rmdir refuses is left out.
std::vector<std::filesystem::path> clean_storages(const std::filesystem::path& root, bool dry_run);

}  // namespace kestl::commands
