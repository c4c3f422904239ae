/*
 * Takes an exclusive flock on a directory, trying once without blocking first so the caller can be
 * told who holds it before the blocking wait begins. The holder is found by matching the
 * directory's device and inode against the entries of /proc/locks.
 */
#include "util/lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace kestl::fs {

Result<DirectoryLock> DirectoryLock::acquire(
    const std::filesystem::path& dir, const std::function<void(std::optional<pid_t>)>& on_wait) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    return Error::from_errno(errno);
  }
  // Only EWOULDBLOCK means another holder, so on_wait runs at most once, and only before the
  // blocking wait.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      return Error::from_errno(errno);
    }
    on_wait(flock_holder(fd.get()));
    // The blocking wait is retried when a signal interrupts it.
    while (::flock(fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) {
        return Error::from_errno(errno);
      }
    }
  }
  return DirectoryLock(std::move(fd));
}

std::optional<pid_t> flock_holder(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    return std::nullopt;
  }
  // Lines read "1: FLOCK  ADVISORY  WRITE 1234 08:01:5638210 0 EOF"; a process waiting for a
  // lock has a line of its own marked "->" after the number.
  char file_id[64];
  // Matches how /proc/locks writes the id: hex major and minor, then decimal inode; device 8,1
  // inode 5638210 gives "08:01:5638210".
  std::snprintf(file_id, sizeof file_id, "%02x:%02x:%lu", ::major(st.st_dev), ::minor(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, id;
    long pid = 0;
    // A waiter's line has "->" where the kind is read, so only holders match.
    if (fields >> number >> kind >> mode >> access >> pid >> id && kind == "FLOCK" &&
        id == file_id) {
      return static_cast<pid_t>(pid);
    }
  }
  return std::nullopt;
}

}  // namespace kestl::fs
