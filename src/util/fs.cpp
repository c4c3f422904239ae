#include "util/fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <string>
#include <system_error>

#include "util/fd.hpp"
#include "util/text.hpp"

namespace kestl::fs {
namespace {

Result<void> fail_with_errno() {
  return Error::from_errno(errno);
}

Result<void> from_error_code(const std::error_code& ec) {
  if (ec) {
    return Error::from_errno(ec.value());
  }
  return {};
}

// Whether an error's text says nothing of which file it concerns although the user needs to
// know: a full file system or quota, a file too large, a name too long.
bool needs_its_path(int err) {
  return err == ENOSPC || err == EDQUOT || err == EFBIG || err == ENAMETOOLONG;
}

// The errno error of something done at `path`, naming it when needs_its_path.
Error error_at(int err, const stdfs::path& path) {
  return needs_its_path(err) ? Error::from_errno(err, text::display_path(path))
                             : Error::from_errno(err);
}

// `result`, its error naming `path` when needs_its_path: the path the caller knows, such as the
// destination of a move rather than the temporary name it was built under. Other errors keep their
// bare text, which callers put in context.
template <class T>
Result<T> located(Result<T> result, const stdfs::path& path) {
  if (!result && result.error().causes().empty() && needs_its_path(result.error().os_error())) {
    return error_at(result.error().os_error(), path);
  }
  return result;
}

FileKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) {
    return FileKind::regular;
  }
  if (S_ISDIR(mode)) {
    return FileKind::directory;
  }
  if (S_ISLNK(mode)) {
    return FileKind::symlink;
  }
  return FileKind::other;
}

// The kind from a stat call's outcome: missing when a component is absent.
Result<FileKind> kind_from(int stat_result, const struct stat& st) {
  if (stat_result != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return FileKind::missing;
    }
    return Error::from_errno(errno);
  }
  return kind_of_mode(st.st_mode);
}

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return Error::from_errno(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

struct TempFile {
  Fd fd;
  std::string path;
};

constexpr std::string_view k_write_prefix = ".kestl-write-";
constexpr std::string_view k_move_prefix = ".kestl-move-";
constexpr std::size_t k_temporary_suffix_size = 6;  // the XXXXXX of mkstemp and mkdtemp

// Removes what a killed run left in `dir` under a temporary name. Nothing else writes there
// meanwhile: commands that change files run one at a time.
void remove_stale_temporaries(const stdfs::path& dir) {
  const Result<std::vector<DirEntry>> entries = list_directory(dir);
  if (!entries) {
    return;
  }
  for (const DirEntry& entry : *entries) {
    if (is_temporary_name(entry.rel.native())) {
      static_cast<void>(remove_path(entry.path));  // a leftover that stays is only untidy
    }
  }
}

// A new, empty file ".kestl-write-XXXXXX" in `dir`, created with mode 0666 so that the
// umask applies as for any new file. mkstemp would force 0600, and asking for the
// umask means setting it, which races with other threads creating files.
Result<TempFile> create_temp(const stdfs::path& dir) {
  static constexpr std::string_view k_letters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  remove_stale_temporaries(dir);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::array<unsigned char, k_temporary_suffix_size> random{};
    if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
      return Error::from_errno(errno);
    }
    std::string suffix;
    for (const unsigned char byte : random) {
      suffix += k_letters[byte % k_letters.size()];
    }
    std::string temp = (dir / (std::string(k_write_prefix) + suffix)).string();
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.valid()) {
      return TempFile{std::move(fd), std::move(temp)};
    }
    if (errno != EEXIST) {
      return Error::from_errno(errno);
    }
  }
  return Error::from_errno(EEXIST);
}

// Writes the temporary file whole and on disk, then renames it over `path`.
Result<void> fill_and_place(TempFile& temp, const stdfs::path& path, std::string_view bytes) {
  KESTL_TRY(write_all(temp.fd.get(), bytes));
  if (::fsync(temp.fd.get()) != 0 || temp.fd.reset() != 0 ||
      ::rename(temp.path.c_str(), path.c_str()) != 0) {
    return fail_with_errno();
  }
  return {};
}

// Where a write through `path` lands: the file a final symbolic link leads to when it resolves,
// else `path` itself.
stdfs::path write_target(const stdfs::path& path) {
  const Result<FileKind> kind = kind_of(path);
  if (!kind || *kind != FileKind::symlink) {
    return path;
  }
  return canonical_path(path).value_or(path);
}

// Writes into the existing file at `path` without replacing it, for what cannot be replaced.
Result<void> write_in_place(const stdfs::path& path, std::string_view bytes) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    return fail_with_errno();
  }
  KESTL_TRY(write_all(fd.get(), bytes));
  if (fd.reset() != 0) {
    return fail_with_errno();
  }
  return {};
}

// Flushes a directory's entries to disk, as fsync does for a file's bytes.
Result<void> sync_directory(const stdfs::path& dir) {
  const Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid() || ::fsync(fd.get()) != 0) {
    return fail_with_errno();
  }
  return {};
}

// Copies the open file `in` into the new file `to`; keeps the mode and times of `st`.
Result<void> copy_contents(int in, const stdfs::path& to, const struct stat& st) {
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!out.valid()) {
    return fail_with_errno();
  }
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return fail_with_errno();
    }
    if (n == 0) {
      break;
    }
    KESTL_TRY(write_all(out.get(), std::string_view(buffer.data(), static_cast<std::size_t>(n))));
  }
  const std::array<timespec, 2> times{st.st_atim, st.st_mtim};
  // The original is removed right after, so the copy must be on disk first.
  if (::fchmod(out.get(), st.st_mode & 07777) != 0 || ::futimens(out.get(), times.data()) != 0 ||
      ::fsync(out.get()) != 0 || out.reset() != 0) {
    return fail_with_errno();
  }
  return {};
}

// Copies `from` to the new path `to`: a regular file with its bytes, a symbolic link as a link
// with the same content, a directory recursively. Modes and times are kept.
Result<void> copy_tree(const stdfs::path& from, const stdfs::path& to) {
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) {
    return fail_with_errno();
  }
  const std::array<timespec, 2> times{st.st_atim, st.st_mtim};
  if (S_ISLNK(st.st_mode)) {
    LinkBuffer buffer;
    const auto content = read_link(from.c_str(), buffer);
    if (!content) {
      return fail_with_errno();
    }
    if (::symlink(std::string(*content).c_str(), to.c_str()) != 0 ||
        ::utimensat(AT_FDCWD, to.c_str(), times.data(), AT_SYMLINK_NOFOLLOW) != 0) {
      return fail_with_errno();
    }
    return {};
  }
  if (S_ISREG(st.st_mode)) {
    const Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!in.valid()) {
      return fail_with_errno();
    }
    return copy_contents(in.get(), to, st);
  }
  if (!S_ISDIR(st.st_mode)) {
    return Error("Cannot copy " + text::display_path(from) +
                 ": only files, directories and symbolic links can be moved");
  }
  if (::mkdir(to.c_str(), 0700) != 0) {
    return fail_with_errno();
  }
  KESTL_TRY_ASSIGN(const std::vector<DirEntry> entries, list_directory(from));
  for (const DirEntry& entry : entries) {
    KESTL_TRY(copy_tree(entry.path, to / entry.rel));
  }
  KESTL_TRY(sync_directory(to));
  // Times last: adding the entries has just changed them.
  if (::chmod(to.c_str(), st.st_mode & 07777) != 0 ||
      ::utimensat(AT_FDCWD, to.c_str(), times.data(), 0) != 0) {
    return fail_with_errno();
  }
  return {};
}

// Renames `from` to `to` unless something is at `to`: 0 on success, else the errno value,
// EEXIST when `to` is taken.
int rename_exclusive(const stdfs::path& from, const stdfs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL) {
    return errno;
  }
  // Some file systems refuse the flag; check by hand there. This EINVAL can also mean a
  // directory moved into itself, which the plain rename reports again.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) {
    return EEXIST;
  }
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The directory `path` is in.
stdfs::path directory_of(const stdfs::path& path) {
  return path.has_parent_path() ? path.parent_path() : stdfs::path(".");
}

// Builds a copy of `from` with `copy` in a fresh directory beside `to` and renames it to `to`, so
// `to` never holds half a copy; something that appeared at `to` meanwhile is never replaced.
template <class CopyFn>
Result<void> place_copy(const stdfs::path& from, const stdfs::path& to, CopyFn copy) {
  remove_stale_temporaries(directory_of(to));
  std::string staging = (directory_of(to) / (std::string(k_move_prefix) + "XXXXXX")).string();
  if (::mkdtemp(staging.data()) == nullptr) {
    return fail_with_errno();
  }
  const stdfs::path built = stdfs::path(staging) / "copy";
  Result<void> placed = copy(from, built);
  if (placed) {
    if (const int err = rename_exclusive(built, to); err != 0) {
      placed = Error::from_errno(err);
    }
  }
  std::error_code ignored;
  stdfs::remove_all(staging, ignored);
  return placed;
}

// Moves `from` to `to` across file systems: a placed copy, then the original goes.
Result<void> copy_then_remove(const stdfs::path& from, const stdfs::path& to) {
  KESTL_TRY(place_copy(from, to, copy_tree));
  // The original goes only once the copy's place in its directory is on disk too.
  KESTL_TRY(sync_directory(directory_of(to)));
  Result<void> removed = remove_path(from);
  if (!removed) {
    // A file that could not be removed is still whole where it was: take the copy back so the
    // file stays in exactly one place. A directory may be half removed, so both copies stay.
    const Result<FileKind> left = kind_of(from);
    if (left && (*left == FileKind::regular || *left == FileKind::symlink)) {
      ::unlink(to.c_str());
    }
  }
  return removed;
}

// An open directory stream, closed when it goes out of scope.
using DirStream = std::unique_ptr<DIR, int (*)(DIR*)>;

DirStream open_directory(const stdfs::path& dir) {
  return DirStream(::opendir(dir.c_str()), &::closedir);
}

// The next entry of the stream but "." and "..", or nullptr at the end (errno tells a failure
// from the end, when it was cleared before).
const dirent* next_entry(DIR* stream) {
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      return entry;
    }
  }
  return nullptr;
}

// What the entry is, as the directory records it or else from lstat; nothing when it vanished.
std::optional<FileKind> entry_kind(DIR* stream, const dirent& entry) {
  switch (entry.d_type) {
    case DT_REG:
      return FileKind::regular;
    case DT_DIR:
      return FileKind::directory;
    case DT_LNK:
      return FileKind::symlink;
    case DT_UNKNOWN:
      break;
    default:
      return FileKind::other;
  }
  struct stat st {};
  if (::fstatat(::dirfd(stream), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  return kind_of_mode(st.st_mode);
}

// list_directory with each entry's rel under `rel`.
Result<std::vector<DirEntry>> entries_of(const stdfs::path& dir, const stdfs::path& rel) {
  const DirStream stream = open_directory(dir);
  if (!stream) {
    return error_at(errno, dir);
  }
  std::vector<DirEntry> entries;
  errno = 0;
  while (const dirent* entry = next_entry(stream.get())) {
    if (const std::optional<FileKind> kind = entry_kind(stream.get(), *entry)) {
      entries.push_back(DirEntry{dir / entry->d_name, rel / entry->d_name, *kind});
    }
    errno = 0;
  }
  if (errno != 0) {
    return Error::from_errno(errno);
  }
  return entries;
}

Result<void> walk_below(const stdfs::path& dir, const stdfs::path& rel, const WalkVisit& visit,
                        bool skip_unlistable) {
  Result<std::vector<DirEntry>> entries = entries_of(dir, rel);
  if (!entries) {
    if (skip_unlistable) {
      return {};
    }
    return std::move(entries).error();
  }
  for (const DirEntry& entry : *entries) {
    if (visit(entry) && entry.kind == FileKind::directory) {
      KESTL_TRY(walk_below(entry.path, entry.rel, visit, skip_unlistable));
    }
  }
  return {};
}

}  // namespace

Result<FileKind> kind_of(const stdfs::path& path) {
  struct stat st {};
  return located(kind_from(::lstat(path.c_str(), &st), st), path);
}

Result<FileKind> resolved_kind_of(const stdfs::path& path) {
  struct stat st {};
  return located(kind_from(::stat(path.c_str(), &st), st), path);
}

bool exists(const stdfs::path& path) {
  return exists(path.c_str());
}

bool exists(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0;
}

bool is_directory(const stdfs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_symlink(const stdfs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<stdfs::path> link_on_way(const stdfs::path& base, const stdfs::path& rel) {
  stdfs::path path = base;
  for (const stdfs::path& name : rel) {
    path /= name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      return std::nullopt;
    }
    if (S_ISLNK(st.st_mode)) {
      return path;
    }
  }
  return std::nullopt;
}

std::optional<unsigned> permission_bits(const stdfs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  return static_cast<unsigned>(st.st_mode & 07777);
}

std::optional<std::uint64_t> size_of(const stdfs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(st.st_size);
}

bool opens_for_reading(const stdfs::path& path) {
  // A plain read-only open of a FIFO waits for a writer, perhaps for ever; O_NONBLOCK makes it
  // return at once, and nothing is read before the close.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  return fd.valid();
}

std::optional<FileId> file_id(const stdfs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  return FileId{st.st_dev, st.st_ino};
}

std::optional<stdfs::path> canonical_path(const stdfs::path& path) {
  std::error_code ec;
  stdfs::path result = stdfs::canonical(path, ec);
  if (ec) {
    return std::nullopt;
  }
  return result;
}

Result<stdfs::path> absolute_path(const stdfs::path& path) {
  std::error_code ec;
  stdfs::path result = stdfs::absolute(path, ec);
  KESTL_TRY(from_error_code(ec));
  return result;
}

Result<stdfs::path> current_directory() {
  std::error_code ec;
  stdfs::path result = stdfs::current_path(ec);
  KESTL_TRY(from_error_code(ec));
  return result;
}

Result<std::string> read_file(const stdfs::path& path) {
  return read_prefix(path, std::numeric_limits<std::size_t>::max());
}

Result<std::string> read_prefix(const stdfs::path& path, std::size_t limit) {
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    return error_at(errno, path);
  }
  std::string content;
  char buffer[65536];
  while (content.size() < limit) {
    const ssize_t n = ::read(fd.get(), buffer, std::min(sizeof buffer, limit - content.size()));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return Error::from_errno(errno);
    }
    if (n == 0) {
      break;
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

Result<std::string> read_text(const stdfs::path& path) {
  KESTL_TRY_ASSIGN(std::string content, read_file(path));
  if (!text::is_valid_utf8(content)) {
    return Error("stream did not contain valid UTF-8");
  }
  return content;
}

bool is_temporary_name(std::string_view name) {
  for (const std::string_view prefix : {k_write_prefix, k_move_prefix}) {
    if (name.size() == prefix.size() + k_temporary_suffix_size && name.starts_with(prefix)) {
      return true;
    }
  }
  return false;
}

Result<void> write_atomic(const stdfs::path& path, std::string_view bytes) {
  struct stat st {};
  const bool replacing = ::stat(path.c_str(), &st) == 0;
  KESTL_TRY_ASSIGN(TempFile temp, located(create_temp(directory_of(path)), path));
  // A new file keeps the mode the kernel gave it from the umask (or a default ACL).
  Result<void> written = replacing && ::fchmod(temp.fd.get(), st.st_mode & 07777) != 0
                             ? fail_with_errno()
                             : fill_and_place(temp, path, bytes);
  if (!written) {
    ::unlink(temp.path.c_str());
  }
  return located(std::move(written), path);
}

Result<void> write_private(const stdfs::path& path, std::string_view bytes, unsigned mode) {
  KESTL_TRY_ASSIGN(TempFile temp, located(create_temp(directory_of(path)), path));
  // Private from the first byte: the content may be a secret.
  Result<void> written =
      ::fchmod(temp.fd.get(), 0600) != 0 ? fail_with_errno() : write_all(temp.fd.get(), bytes);
  if (written && ::fchmod(temp.fd.get(), mode & 07777) != 0) {
    written = fail_with_errno();
  }
  if (written) {
    written = fill_and_place(temp, path, {});
  }
  if (!written) {
    ::unlink(temp.path.c_str());
  }
  return located(std::move(written), path);
}

Result<void> replace_from(const stdfs::path& path,
                          const std::function<Result<void>(const stdfs::path& temp)>& fill) {
  KESTL_TRY_ASSIGN(TempFile temp, located(create_temp(directory_of(path)), path));
  Result<void> filled = ::fchmod(temp.fd.get(), 0600) != 0 || temp.fd.reset() != 0
                            ? fail_with_errno()
                            : fill(temp.path);
  if (filled && ::rename(temp.path.c_str(), path.c_str()) != 0) {
    filled = located(fail_with_errno(), path);
  }
  if (!filled) {
    ::unlink(temp.path.c_str());
  }
  return filled;
}

Result<void> write_through(const stdfs::path& path, std::string_view bytes) {
  const stdfs::path target = write_target(path);
  KESTL_TRY_ASSIGN(const FileKind kind, resolved_kind_of(target));
  if (kind == FileKind::other) {
    return located(write_in_place(target, bytes), target);
  }
  return write_atomic(target, bytes);
}

Result<void> ParentMaker::make_parent_of(const stdfs::path& path) {
  stdfs::path parent = path.parent_path();
  if (parent != last_made_) {
    KESTL_TRY(fs::create_directories(parent));
    last_made_ = std::move(parent);
  }
  return {};
}

Result<void> create_directories(const stdfs::path& path) {
  std::error_code ec;
  stdfs::create_directories(path, ec);
  return located(from_error_code(ec), path);
}

std::optional<std::string_view> read_link(const char* link, LinkBuffer& buffer) {
  const ssize_t n = ::readlink(link, buffer.data(), buffer.size());
  if (n < 0) {
    return std::nullopt;
  }
  if (static_cast<std::size_t>(n) == buffer.size()) {
    errno = ENAMETOOLONG;
    return std::nullopt;
  }
  return std::string_view(buffer.data(), static_cast<std::size_t>(n));
}

Result<void> create_symlink(const stdfs::path& target, const stdfs::path& link) {
  if (::symlink(target.c_str(), link.c_str()) != 0) {
    return error_at(errno, link);
  }
  return {};
}

bool try_create_symlink(const char* target, const char* link) {
  return ::symlink(target, link) == 0;
}

Result<bool> unlink_if_symlink(const stdfs::path& path) {
  if (!fs::is_symlink(path)) {
    return false;
  }
  if (::unlink(path.c_str()) != 0) {
    return Error::from_errno(errno);
  }
  return true;
}

Result<void> remove_path(const stdfs::path& path) {
  KESTL_TRY_ASSIGN(const FileKind kind, kind_of(path));
  switch (kind) {
    case FileKind::missing:
      return Error::from_errno(ENOENT);
    case FileKind::regular:
    case FileKind::symlink:
      if (::unlink(path.c_str()) != 0) {
        return fail_with_errno();
      }
      return {};
    case FileKind::directory: {
      // remove_all removes links inside the tree without following them.
      std::error_code ec;
      stdfs::remove_all(path, ec);
      return from_error_code(ec);
    }
    case FileKind::other:
      return {};
  }
  return {};
}

Result<void> remove_file(const stdfs::path& path) {
  if (::unlink(path.c_str()) != 0) {
    return fail_with_errno();
  }
  return {};
}

Result<void> move(const stdfs::path& from, const stdfs::path& to) {
  const int err = rename_exclusive(from, to);
  if (err == 0) {
    return {};
  }
  if (err != EXDEV) {
    return error_at(err, to);
  }
  return located(copy_then_remove(from, to), to);
}

Result<bool> rename_no_replace(const stdfs::path& from, const stdfs::path& to) {
  const int err = rename_exclusive(from, to);
  if (err == EEXIST) {
    return false;
  }
  if (err != 0) {
    return error_at(err, to);
  }
  return true;
}

Result<void> copy_file(const stdfs::path& from, const stdfs::path& to) {
  return located(place_copy(from, to,
                            [](const stdfs::path& source, const stdfs::path& built) {
                              const Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
                              struct stat st {};
                              if (!in.valid() || ::fstat(in.get(), &st) != 0) {
                                return fail_with_errno();
                              }
                              return copy_contents(in.get(), built, st);
                            }),
                 to);
}

Result<std::vector<DirEntry>> list_directory(const stdfs::path& dir) {
  return entries_of(dir, stdfs::path());
}

bool is_empty_directory(const stdfs::path& dir) {
  const DirStream stream = open_directory(dir);
  if (!stream) {
    return false;
  }
  errno = 0;
  return next_entry(stream.get()) == nullptr && errno == 0;
}

Result<void> remove_directory(const stdfs::path& dir) {
  if (::rmdir(dir.c_str()) != 0) {
    return fail_with_errno();
  }
  return {};
}

bool remove_empty_directory(const stdfs::path& dir) {
  // rmdir itself refuses a directory that is not empty; the access check keeps out one that is
  // empty but could not be listed, which is_empty_directory does not call empty.
  return ::access(dir.c_str(), R_OK) == 0 && ::rmdir(dir.c_str()) == 0;
}

Result<void> walk(const stdfs::path& dir, const WalkVisit& visit) {
  return walk_below(dir, stdfs::path(), visit, false);
}

void walk_readable(const stdfs::path& dir, const WalkVisit& visit) {
  // Nothing else can fail.
  static_cast<void>(walk_below(dir, stdfs::path(), visit, true));
}

std::vector<stdfs::path> regular_files_below(const stdfs::path& dir) {
  std::vector<stdfs::path> found;
  walk_readable(dir, [&found](const DirEntry& entry) {
    if (entry.kind == FileKind::regular) {
      found.push_back(entry.rel);
    }
    return true;
  });
  return found;
}

}  // namespace kestl::fs
