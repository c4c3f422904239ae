#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace kestl::fs {

namespace stdfs = std::filesystem;

enum class FileKind { missing, regular, directory, symlink, other };

// What is at `path`, without following a final symbolic link (lstat).
Result<FileKind> kind_of(const stdfs::path& path);
// Whether a metadata query that follows symbolic links succeeds (stat).
bool exists(const stdfs::path& path);
// The same for a path text, which spares building a path object in tight loops.
bool exists(const char* path);
// Whether `path` is a directory, following symbolic links.
bool is_directory(const stdfs::path& path);

// The path with every symbolic link resolved (it must exist), or nothing.
std::optional<stdfs::path> canonical_path(const stdfs::path& path);

// The whole file's bytes.
Result<std::string> read_file(const stdfs::path& path);
// Replaces `path` with `bytes` through a temporary file in the same directory and a
// rename, so readers see the old or the new content, never a mix. Keeps the old mode.
Result<void> write_atomic(const stdfs::path& path, std::string_view bytes);
// Creates `path` and its missing parents (mode 0777 before the umask).
Result<void> create_directories(const stdfs::path& path);

// The regular files below `dir`, relative to it, in the order a depth-first walk meets them
// (directory listing order, a directory's files before the ones of the next entry). Symbolic links
// are neither followed nor listed; a missing `dir` and entries that cannot be read give nothing.
std::vector<stdfs::path> regular_files_below(const stdfs::path& dir);

}  // namespace kestl::fs
