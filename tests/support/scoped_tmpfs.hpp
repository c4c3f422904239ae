#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace kestl::test {

// A 4 MB tmpfs at `dir` for the length of a test, so that renames into it fail with EXDEV.
// Mounting needs root; `mounted()` is false where the system refuses.
class ScopedTmpfs {
 public:
  explicit ScopedTmpfs(const std::filesystem::path& dir) : dir_(dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=4m") == 0;
    error_ = mounted_ ? "" : std::strerror(errno);
  }
  ~ScopedTmpfs() {
    if (mounted_) {
      ::umount2(dir_.c_str(), MNT_DETACH);
    }
  }
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  std::filesystem::path dir_;
  bool mounted_ = false;
  std::string error_;
};

#define SKIP_UNLESS_MOUNTED(tmpfs)                                    \
  if (!(tmpfs).mounted()) {                                           \
    GTEST_SKIP() << "cannot mount a tmpfs here: " << (tmpfs).error(); \
  }

}  // namespace kestl::test
