#pragma once

#include <filesystem>

#include "util/result.hpp"

// Where the user's own files go when kestl replaces or deletes them, so that they can be restored.
namespace kestl::ui {

// Moves the file, directory or symbolic link at `path` (the link itself, never its target)
// to the user's trash so the desktop can restore it. Tries `gio trash` first; when that fails
// for any reason, moves the item into the home trash itself ($XDG_DATA_HOME/Trash when that
// is absolute, else ~/.local/share/Trash) with a matching .trashinfo record. Never copies:
// an item on another file system than the home trash fails with the rename's error.
Result<void> move_to_trash(const std::filesystem::path& path);

}  // namespace kestl::ui
