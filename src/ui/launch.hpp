#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.hpp"

// Starting the user's own programs: the editor that edit opens, the file manager that open shows.
namespace kestl::ui {

// The editor to start: EDITOR when set and valid UTF-8 (even empty), else VISUAL under the
// same rule, else "nano". The whole value is one program name; it is never split.
std::string editor_program();

// Runs editor_program() on `file` on the inherited terminal and waits for it. Fails with the
// OS error unchanged when it cannot start, and with "Editor '{editor}' exited with an error"
// when it ends in any way but exit status 0.
Result<void> launch_editor(const std::filesystem::path& file);

// Shows `dir` in a file manager without waiting for it. A non-blank `file_manager` (trimmed)
// is started on the inherited streams and nothing else is tried; otherwise xdg-open, gio open,
// gnome-open and kde-open are tried in that order, each detached, and the first that starts
// wins. Only a failure to start is an error.
Result<void> open_in_file_manager(std::string_view file_manager, const std::filesystem::path& dir);

}  // namespace kestl::ui
