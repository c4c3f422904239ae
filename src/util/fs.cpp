#include "util/fs.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

namespace kestl::fs {
namespace {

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
  int fd;
  std::string path;
};

// A new, empty file ".<name>.XXXXXX" in `dir`, created with mode 0666 so that the
// umask applies as for any new file. mkstemp would force 0600, and asking for the
// umask means setting it, which races with other threads creating files.
Result<TempFile> create_temp(const stdfs::path& dir, const std::string& name) {
  static constexpr std::string_view k_letters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::array<unsigned char, 6> random{};
    if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
      return Error::from_errno(errno);
    }
    std::string suffix;
    for (const unsigned char byte : random) {
      suffix += k_letters[byte % k_letters.size()];
    }
    std::string temp = (dir / ("." + name + "." + suffix)).string();
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      return TempFile{fd, std::move(temp)};
    }
    if (errno != EEXIST) {
      return Error::from_errno(errno);
    }
  }
  return Error::from_errno(EEXIST);
}

void collect_regular_files(const stdfs::path& dir, const stdfs::path& rel,
                           std::vector<stdfs::path>& out) {
  std::error_code ec;
  for (stdfs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    const stdfs::file_type type = it->symlink_status(kind_ec).type();
    if (kind_ec) {
      continue;
    }
    const stdfs::path name = it->path().filename();
    if (type == stdfs::file_type::regular) {
      out.push_back(rel / name);
    } else if (type == stdfs::file_type::directory) {
      collect_regular_files(it->path(), rel / name, out);
    }
  }
}

}  // namespace

Result<FileKind> kind_of(const stdfs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return FileKind::missing;
    }
    return Error::from_errno(errno);
  }
  if (S_ISREG(st.st_mode)) {
    return FileKind::regular;
  }
  if (S_ISDIR(st.st_mode)) {
    return FileKind::directory;
  }
  if (S_ISLNK(st.st_mode)) {
    return FileKind::symlink;
  }
  return FileKind::other;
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

std::optional<stdfs::path> canonical_path(const stdfs::path& path) {
  std::error_code ec;
  stdfs::path result = stdfs::canonical(path, ec);
  if (ec) {
    return std::nullopt;
  }
  return result;
}

Result<std::string> read_file(const stdfs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return Error::from_errno(errno);
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      const int saved = errno;
      ::close(fd);
      return Error::from_errno(saved);
    }
    if (n == 0) {
      break;
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

Result<void> write_atomic(const stdfs::path& path, std::string_view bytes) {
  const stdfs::path dir = path.has_parent_path() ? path.parent_path() : stdfs::path(".");
  struct stat st {};
  const bool replacing = ::stat(path.c_str(), &st) == 0;
  KESTL_TRY_ASSIGN(const TempFile temp, create_temp(dir, path.filename().string()));
  auto fail = [&](int errnum) {
    ::close(temp.fd);
    ::unlink(temp.path.c_str());
    return Error::from_errno(errnum);
  };
  // A new file keeps the mode the kernel gave it from the umask (or a default ACL).
  if (replacing && ::fchmod(temp.fd, st.st_mode & 07777) != 0) {
    return fail(errno);
  }
  if (auto written = write_all(temp.fd, bytes); !written) {
    ::close(temp.fd);
    ::unlink(temp.path.c_str());
    return written;
  }
  if (::fsync(temp.fd) != 0) {
    return fail(errno);
  }
  if (::close(temp.fd) != 0) {
    const int saved = errno;
    ::unlink(temp.path.c_str());
    return Error::from_errno(saved);
  }
  if (::rename(temp.path.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temp.path.c_str());
    return Error::from_errno(saved);
  }
  return {};
}

std::vector<stdfs::path> regular_files_below(const stdfs::path& dir) {
  std::vector<stdfs::path> found;
  collect_regular_files(dir, stdfs::path(), found);
  return found;
}

Result<void> create_directories(const stdfs::path& path) {
  std::error_code ec;
  stdfs::create_directories(path, ec);
  if (ec) {
    return Error(ec.message());
  }
  return {};
}

}  // namespace kestl::fs
