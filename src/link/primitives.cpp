#include "link/primitives.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "repo/paths.hpp"
#include "ui/print.hpp"
#include "ui/trash.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::link {
namespace {

namespace stdfs = std::filesystem;

// The next name component of `rest` (empty and "." components skipped), consumed from its front.
std::string_view next_component(std::string_view& rest) {
  for (;;) {
    while (!rest.empty() && rest.front() == '/') {
      rest.remove_prefix(1);
    }
    const std::size_t end = std::min(rest.find('/'), rest.size());
    const std::string_view name = rest.substr(0, end);
    rest.remove_prefix(end);
    if (name != ".") {
      return name;
    }
  }
}

// Component comparison on the texts themselves: this runs once per managed file in apply and
// status, where building std::filesystem::path components would dominate.
bool same_components(std::string_view a, std::string_view b) {
  if (a.starts_with('/') != b.starts_with('/')) {
    return false;
  }
  for (;;) {
    const std::string_view x = next_component(a);
    const std::string_view y = next_component(b);
    if (x != y) {
      return false;
    }
    if (x.empty()) {
      return true;
    }
  }
}

// Linux keeps link contents shorter than PATH_MAX, so a buffer of that size always suffices.
// Left uninitialised where declared: readlink fills what is read.
using LinkBuffer = std::array<char, PATH_MAX>;

// The link's content in `buffer`, read without following the link; nothing, with readlink's
// errno, when it cannot be read (EINVAL: something that is not a link).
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

// The absolute, lexically normalised path a link's content names.
stdfs::path resolve_content(const stdfs::path& link, std::string_view content) {
  stdfs::path target = std::string(content);
  if (!target.is_absolute() && link.has_parent_path()) {
    target = link.parent_path() / target;
  }
  return repo::normalize_path(target);
}

// Whether an absolute text has no ".." component, so that its components are already those of
// its normalised form once empty and "." components are skipped.
bool is_plain_absolute(std::string_view text) {
  if (!text.starts_with('/')) {
    return false;
  }
  for (std::string_view rest = text;;) {
    const std::string_view name = next_component(rest);
    if (name.empty()) {
      return true;
    }
    if (name == "..") {
      return false;
    }
  }
}

// link_points_to for a link whose content has been read. Links the program made hold exactly the
// source, and other plain absolute contents are compared as text; building and normalising paths
// for every managed file would cost more than the system calls.
bool content_points_to(std::string_view link, std::string_view content,
                       const stdfs::path& expected) {
  if (content == expected.native() ||
      (is_plain_absolute(content) && same_components(content, expected.native()))) {
    return true;
  }
  const stdfs::path target = resolve_content(std::string(link), content);
  if (same_components(target.native(), expected.native())) {
    return true;
  }
  const auto real_target = fs::canonical_path(target);
  const auto real_expected = fs::canonical_path(expected);
  return real_target && real_expected &&
         same_components(real_target->native(), real_expected->native());
}

Result<void> fail_with_errno() {
  return Error::from_errno(errno);
}

// Flushes a directory's entries to disk, as fsync does for a file's bytes.
Result<void> sync_directory(const stdfs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return fail_with_errno();
  }
  const int synced = ::fsync(fd);
  const int saved = errno;
  ::close(fd);
  if (synced != 0) {
    return Error::from_errno(saved);
  }
  return {};
}

// Copies the open file `in` into the new file `to`; keeps the mode and times of `st`.
Result<void> copy_contents(int in, const stdfs::path& to, const struct stat& st) {
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    return fail_with_errno();
  }
  auto fail = [out](int errnum) -> Result<void> {
    ::close(out);
    return Error::from_errno(errnum);
  };
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return fail(errno);
    }
    if (n == 0) {
      break;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) {
          continue;
        }
        return fail(errno);
      }
      done += w;
    }
  }
  const std::array<timespec, 2> times{st.st_atim, st.st_mtim};
  // The original is removed right after, so the copy must be on disk first.
  if (::fchmod(out, st.st_mode & 07777) != 0 || ::futimens(out, times.data()) != 0 ||
      ::fsync(out) != 0) {
    return fail(errno);
  }
  if (::close(out) != 0) {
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
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) {
      return fail_with_errno();
    }
    Result<void> copied = copy_contents(in, to, st);
    ::close(in);
    return copied;
  }
  if (!S_ISDIR(st.st_mode)) {
    return Error("Cannot copy " + text::display_path(from) +
                 ": only files, directories and symbolic links can be moved");
  }
  if (::mkdir(to.c_str(), 0700) != 0) {
    return fail_with_errno();
  }
  std::error_code ec;
  for (stdfs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    KESTL_TRY(copy_tree(it->path(), to / it->path().filename()));
  }
  if (ec) {
    return Error(ec.message());
  }
  KESTL_TRY(sync_directory(to));
  // Times last: adding the entries has just changed them.
  if (::chmod(to.c_str(), st.st_mode & 07777) != 0 ||
      ::utimensat(AT_FDCWD, to.c_str(), times.data(), 0) != 0) {
    return fail_with_errno();
  }
  return {};
}

// Builds a copy of `from` with `copy` in a fresh directory beside `to` and renames it to `to`, so
// `to` never holds half a copy and rename's replace rules still hold.
template <class CopyFn>
Result<void> place_copy(const stdfs::path& from, const stdfs::path& to, CopyFn copy) {
  const stdfs::path dir = to.has_parent_path() ? to.parent_path() : stdfs::path(".");
  std::string staging = (dir / ".kestl-move-XXXXXX").string();
  if (::mkdtemp(staging.data()) == nullptr) {
    return fail_with_errno();
  }
  const stdfs::path built = stdfs::path(staging) / "copy";
  Result<void> placed = copy(from, built);
  if (placed && ::rename(built.c_str(), to.c_str()) != 0) {
    placed = fail_with_errno();
  }
  std::error_code ignored;
  stdfs::remove_all(staging, ignored);
  return placed;
}

// Moves `from` to `to` across file systems: a placed copy, then the original goes.
Result<void> copy_then_remove(const stdfs::path& from, const stdfs::path& to) {
  KESTL_TRY(place_copy(from, to, copy_tree));
  const stdfs::path dir = to.has_parent_path() ? to.parent_path() : stdfs::path(".");
  // The original goes only once the copy's place in its directory is on disk too.
  KESTL_TRY(sync_directory(dir));
  Result<void> removed = remove_path(from);
  if (!removed) {
    // A file that could not be removed is still whole where it was: take the copy back so the
    // file stays in exactly one place. A directory may be half removed, so both copies stay.
    const Result<fs::FileKind> left = fs::kind_of(from);
    if (left && (*left == fs::FileKind::regular || *left == fs::FileKind::symlink)) {
      ::unlink(to.c_str());
    }
  }
  return removed;
}

// Whether the directory can be listed and holds no entry.
bool is_empty_directory(const stdfs::path& dir) {
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) {
    return false;
  }
  bool empty = true;
  while (const dirent* entry = ::readdir(handle)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      empty = false;
      break;
    }
  }
  ::closedir(handle);
  return empty;
}

}  // namespace

LinkItem link_item(const stdfs::path& home, const repo::ManagedFile& file) {
  return LinkItem{home / file.rel, file.source, text::display_path(file.rel)};
}

std::optional<stdfs::path> resolve_link_target(const stdfs::path& link) {
  LinkBuffer buffer;
  const auto content = read_link(link.c_str(), buffer);
  if (!content) {
    return std::nullopt;
  }
  return resolve_content(link, *content);
}

bool link_points_to(const stdfs::path& link, const stdfs::path& expected) {
  LinkBuffer buffer;
  const auto content = read_link(link.c_str(), buffer);
  return content && content_points_to(link.native(), *content, expected);
}

bool link_points_exactly_to(const stdfs::path& link, const stdfs::path& expected) {
  const auto target = resolve_link_target(link);
  return target && same_components(target->native(), expected.native());
}

bool is_symlink(const stdfs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

LinkState link_state(const stdfs::path& home, const stdfs::path& rel, const stdfs::path& source) {
  // Joined as text: a std::filesystem::path would split itself into components, which costs
  // more than the system call for every managed file.
  std::string home_path = home.native();
  if (!home_path.ends_with('/')) {
    home_path += '/';
  }
  home_path += rel.native();
  // readlink alone answers what lstat would: it reads a link, fails with EINVAL for anything
  // else that exists, and otherwise fails as lstat does. One system call per linked file.
  LinkBuffer buffer;
  const auto content = read_link(home_path.c_str(), buffer);
  if (!content) {
    return errno == EINVAL ? LinkState::not_a_symlink : LinkState::missing_link;
  }
  return content_points_to(home_path, *content, source) ? LinkState::linked
                                                        : LinkState::broken_symlink;
}

std::string_view to_string(LinkState state) {
  switch (state) {
    case LinkState::linked:
      return "linked";
    case LinkState::missing_link:
      return "missing_link";
    case LinkState::broken_symlink:
      return "broken_symlink";
    case LinkState::not_a_symlink:
      return "not_a_symlink";
  }
  return "";
}

Result<void> create_symlink(const stdfs::path& source, const stdfs::path& link) {
  if (::symlink(source.c_str(), link.c_str()) != 0) {
    return fail_with_errno();
  }
  return {};
}

Result<PlacedLink> place_link(const stdfs::path& link, const stdfs::path& source) {
  const stdfs::path parent = link.parent_path();
  KESTL_TRY(with_context(fs::create_directories(parent),
                         "Failed to create directory: " + text::display_path(parent)));
  const std::string shown = text::display_path(link);
  KESTL_TRY_ASSIGN(const fs::FileKind kind,
                   with_context(fs::kind_of(link), "Failed to read metadata of " + shown));
  if (kind == fs::FileKind::symlink) {
    if (link_points_to(link, source)) {
      return PlacedLink::already_correct;
    }
    KESTL_TRY(with_context(remove_path(link), "Failed to remove symlink: " + shown));
  } else if (kind != fs::FileKind::missing) {
    return PlacedLink::occupied;
  }
  KESTL_TRY(with_context(link::create_symlink(source, link), "Failed to create symlink: " + shown));
  return PlacedLink::created;
}

Result<void> remove_path(const stdfs::path& path) {
  KESTL_TRY_ASSIGN(const fs::FileKind kind, fs::kind_of(path));
  switch (kind) {
    case fs::FileKind::missing:
      return Error::from_errno(ENOENT);
    case fs::FileKind::regular:
    case fs::FileKind::symlink:
      if (::unlink(path.c_str()) != 0) {
        return fail_with_errno();
      }
      return {};
    case fs::FileKind::directory: {
      // remove_all removes links inside the tree without following them.
      std::error_code ec;
      stdfs::remove_all(path, ec);
      if (ec) {
        return Error(ec.message());
      }
      return {};
    }
    case fs::FileKind::other:
      return {};
  }
  return {};
}

Result<void> move_file(const stdfs::path& from, const stdfs::path& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) {
    return {};
  }
  if (errno != EXDEV) {
    return fail_with_errno();
  }
  return copy_then_remove(from, to);
}

Result<void> copy_file(const stdfs::path& from, const stdfs::path& to) {
  return place_copy(from, to, [](const stdfs::path& source, const stdfs::path& built) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      return fail_with_errno();
    }
    struct stat st {};
    Result<void> copied = ::fstat(in, &st) == 0 ? copy_contents(in, built, st) : fail_with_errno();
    ::close(in);
    return copied;
  });
}

Result<void> remove_home_link(const LinkItem& item) {
  KESTL_TRY_ASSIGN(const fs::FileKind kind, fs::kind_of(item.home_path));
  if (kind == fs::FileKind::missing) {
    return {};
  }
  if (kind != fs::FileKind::symlink) {
    ui::print_warning(item.display + " is not a symlink");
    return {};
  }
  if (::unlink(item.home_path.c_str()) != 0) {
    return fail_with_errno();
  }
  return {};
}

Result<void> restore_file(const LinkItem& item) {
  // A rename would silently replace whatever the user keeps at the HOME path by now.
  KESTL_TRY_ASSIGN(const fs::FileKind kind, fs::kind_of(item.home_path));
  if (kind != fs::FileKind::missing && kind != fs::FileKind::symlink) {
    return Error("Cannot restore " + item.display +
                 ": something that is not a symlink is in its place in HOME");
  }
  KESTL_TRY(remove_home_link(item));
  KESTL_TRY(fs::create_directories(item.home_path.parent_path()));
  return move_file(item.source, item.home_path);
}

Result<void> delete_managed_file(const LinkItem& item, bool purge) {
  KESTL_TRY(remove_home_link(item));
  if (!fs::exists(item.source)) {
    return {};
  }
  if (purge) {
    return remove_path(item.source);
  }
  return ui::move_to_trash(item.source);
}

Result<bool> unlink_if_symlink(const stdfs::path& path) {
  if (!link::is_symlink(path)) {
    return false;
  }
  if (::unlink(path.c_str()) != 0) {
    return Error::from_errno(errno);
  }
  return true;
}

void prune_empty_parents(const stdfs::path& root, const stdfs::path& rel) {
  const stdfs::path base = repo::normalize_path(root);
  stdfs::path dir = repo::normalize_path(base / rel).parent_path();
  // Only directories strictly inside the root are candidates, whatever `rel` holds.
  for (;;) {
    const auto inside = repo::home_relative(dir, base);
    if (!inside || inside->empty() || !dir.has_parent_path() || !is_empty_directory(dir)) {
      return;
    }
    ::rmdir(dir.c_str());
    dir = dir.parent_path();
  }
}

}  // namespace kestl::link
