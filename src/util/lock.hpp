#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "util/fd.hpp"
#include "util/result.hpp"

// Keeping two kestl processes from changing the same repository at once.
namespace kestl::fs {

// An exclusive advisory lock (flock) on a directory, held until the value is destroyed. It
// creates no file, so nothing of it can reach a commit, and the system drops it when the
// process ends, however it ends.
class DirectoryLock {
 public:
  // Takes the lock on `dir`. While another process holds it, `on_wait` is told once, with that
  // process's id when the system names it, and the call waits for it.
  static Result<DirectoryLock> acquire(const std::filesystem::path& dir,
                                       const std::function<void(std::optional<pid_t>)>& on_wait);

 private:
  explicit DirectoryLock(Fd fd) : fd_(std::move(fd)) {}
  Fd fd_;
};

// The process holding a flock on the file open as `fd`, as /proc/locks names it.
std::optional<pid_t> flock_holder(int fd);

}  // namespace kestl::fs
