#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

// File-system operations, all through system calls or the error-code forms of std::filesystem.
// Call them qualified (fs::copy_file): for path arguments argument lookup also finds the
// std::filesystem functions of the same names.
namespace kestl::fs {

namespace stdfs = std::filesystem;

enum class FileKind { missing, regular, directory, symlink, other };

// What is at `path`, without following a final symbolic link (lstat).
Result<FileKind> kind_of(const stdfs::path& path);
// What `path` leads to, following symbolic links (stat), so never FileKind::symlink; a dangling
// link is missing.
Result<FileKind> resolved_kind_of(const stdfs::path& path);
// Whether a metadata query that follows symbolic links succeeds (stat).
bool exists(const stdfs::path& path);
// The same for a path text, which spares building a path object in tight loops.
bool exists(const char* path);
// Whether `path` is a directory, following symbolic links.
bool is_directory(const stdfs::path& path);
// Whether the path itself (not followed) is a symbolic link; false on any error.
bool is_symlink(const stdfs::path& path);
// The first symbolic link on the way from `base` down to `base / rel`, `base / rel` itself
// included and `base` not, or nothing when there is none up to where the way ends. Anything
// reached through such a link lies wherever the link points, perhaps outside `base`.
std::optional<stdfs::path> link_on_way(const stdfs::path& base, const stdfs::path& rel);
// The permission bits (the low twelve mode bits) of what `path` leads to, following symbolic
// links, or nothing when it cannot be examined.
std::optional<unsigned> permission_bits(const stdfs::path& path);
// The size in bytes of what `path` leads to, following symbolic links, or nothing when it cannot
// be examined.
std::optional<std::uint64_t> size_of(const stdfs::path& path);
// Whether what `path` leads to (following symbolic links) opens for reading; it is closed at
// once. Never waits: a FIFO without a writer or a device that waits for a carrier is opened
// without blocking, a terminal does not become the controlling one, and nothing is created,
// truncated or written.
bool opens_for_reading(const stdfs::path& path);
// What tells one file from every other: its device and inode.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};
// The identity of what `path` leads to, following symbolic links; nothing when it cannot be
// examined.
std::optional<FileId> file_id(const stdfs::path& path);

// The path with every symbolic link resolved (it must exist), or nothing.
std::optional<stdfs::path> canonical_path(const stdfs::path& path);
// `path` joined to the current directory when it is relative; no link is followed.
Result<stdfs::path> absolute_path(const stdfs::path& path);
// The current working directory.
Result<stdfs::path> current_directory();

// The whole file's bytes.
Result<std::string> read_file(const stdfs::path& path);
// The file's first `limit` bytes, or all of them when it is shorter; no more is read.
Result<std::string> read_prefix(const stdfs::path& path, std::size_t limit);
// The whole file's bytes when they are valid UTF-8; else the error "stream did not contain
// valid UTF-8".
Result<std::string> read_text(const stdfs::path& path);
// Replaces `path` with `bytes` through a temporary file in the same directory and a
// rename, so readers see the old or the new content, never a mix. Keeps the old mode.
Result<void> write_atomic(const stdfs::path& path, std::string_view bytes);
// write_atomic for content that may be secret: the temporary file is readable by the user alone
// until it is complete, and the file placed has exactly the permission bits `mode`.
Result<void> write_private(const stdfs::path& path, std::string_view bytes, unsigned mode);
// Replaces `path` with what `fill` writes to a new, empty temporary file beside it (mode 0600,
// made by kestl, so no link is followed there), renamed over `path` only when `fill` succeeds.
// On failure, or when the process is interrupted, `path` keeps its old content whole; a
// temporary file a killed run leaves is removed by the next write into that directory.
Result<void> replace_from(const stdfs::path& path,
                          const std::function<Result<void>(const stdfs::path& temp)>& fill);
// Whether `name` is one kestl gives a file or directory only while it writes or moves
// (".kestl-write-XXXXXX", ".kestl-move-XXXXXX"). Such entries are never reported as content,
// and the next write or move into their directory removes ones a killed run left.
bool is_temporary_name(std::string_view name);
// Writes `bytes` to what `path` names, as for a file a user names: a final symbolic link that
// resolves is followed to its file, so the link stays a link; a device, FIFO or anything else
// that is neither a regular file nor a directory is opened and written in place, as it cannot be
// replaced; anything else is replaced as write_atomic does. A FIFO without a reader blocks until
// one comes. Every failed write, such as ENOSPC from /dev/full, is the error.
Result<void> write_through(const stdfs::path& path, std::string_view bytes);
// Creates `path` and its missing parents (mode 0777 before the umask).
Result<void> create_directories(const stdfs::path& path);

// Makes the parent directories of paths given mostly in path order: consecutive paths share a
// parent already made, so create_directories runs once per parent, not once per path.
class ParentMaker {
 public:
  Result<void> make_parent_of(const stdfs::path& path);

 private:
  stdfs::path last_made_;
};

// Linux keeps link contents shorter than PATH_MAX, so a buffer of that size always suffices.
// Left uninitialised where declared: readlink fills what is read.
using LinkBuffer = std::array<char, PATH_MAX>;
// The link's content in `buffer`, read without following the link; nothing, with readlink's
// errno, when it cannot be read (EINVAL: something that is not a link).
std::optional<std::string_view> read_link(const char* link, LinkBuffer& buffer);
// Creates the symbolic link `link` whose content is `target`.
Result<void> create_symlink(const stdfs::path& target, const stdfs::path& link);
// Creates the symbolic link when its directory exists and nothing is at `link`; false, with
// symlink's errno and nothing changed, otherwise. Takes texts for loops over many files.
bool try_create_symlink(const char* target, const char* link);
// Unlinks `path` when it is itself a symbolic link and says so; false for anything else.
Result<bool> unlink_if_symlink(const stdfs::path& path);

// Unlinks a file or symbolic link, removes a directory with everything in it (never following
// links inside), and leaves other kinds alone. A missing path is an error.
Result<void> remove_path(const stdfs::path& path);
// Unlinks what is at `path` when it is not a directory: for a path already known to be a file or
// a link, without remove_path's look first.
Result<void> remove_file(const stdfs::path& path);
// Renames `from` to the new path `to`; across file systems, copies it (a directory recursively,
// links as links, modes and times kept) to a temporary name beside `to`, renames that into place
// and only then removes `from`. Never replaces anything at `to` (EEXIST), even one that appears
// meanwhile. On failure `from` is untouched and no partial copy is left.
Result<void> move(const stdfs::path& from, const stdfs::path& to);
// Renames `from` to `to` on one file system unless something is at `to`; false when it is.
Result<bool> rename_no_replace(const stdfs::path& from, const stdfs::path& to);
// Copies the file at `from` (following a symbolic link) to the new path `to` with its bytes, mode
// and times. The copy is written beside `to` and renamed into place, so `to` appears whole or not
// at all; something at `to` is never replaced (EEXIST).
Result<void> copy_file(const stdfs::path& from, const stdfs::path& to);

// One entry met in a directory: its path, its path relative to the directory listed or walked,
// and what it is, never following a link.
struct DirEntry {
  stdfs::path path;
  stdfs::path rel;
  FileKind kind = FileKind::other;
};

// The entries of `dir` ("." and ".." left out) in listing order; an entry that vanishes while
// it is examined is left out too.
Result<std::vector<DirEntry>> list_directory(const stdfs::path& dir);
// Whether the directory can be listed and holds no entry.
bool is_empty_directory(const stdfs::path& dir);
// Removes `dir` when it is an empty directory (rmdir).
Result<void> remove_directory(const stdfs::path& dir);
// Removes `dir` when it is an empty directory that can be listed (is_empty_directory); false,
// changing nothing, otherwise. Costs two system calls where listing it would cost four.
bool remove_empty_directory(const stdfs::path& dir);

// Decides, for each entry a walk meets, whether the walk goes into it; only directories are
// gone into, and symbolic links never.
using WalkVisit = std::function<bool(const DirEntry& entry)>;
// Calls `visit` for every entry below `dir`, depth first in listing order: the entries of a
// directory come right after it when `visit` returned true for it. Fails at the first directory
// that cannot be listed, `dir` included.
Result<void> walk(const stdfs::path& dir, const WalkVisit& visit);
// walk, passing over the directories that cannot be listed as if they were empty.
void walk_readable(const stdfs::path& dir, const WalkVisit& visit);
// The regular files below `dir`, relative to it, in the order walk meets them. Symbolic links
// are neither followed nor listed; a missing `dir` and entries that cannot be read give nothing.
std::vector<stdfs::path> regular_files_below(const stdfs::path& dir);

}  // namespace kestl::fs
