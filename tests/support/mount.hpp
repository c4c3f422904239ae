#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

// Mounts for tests that need a full disk or a read-only directory.
namespace kestl::test {

// A mount over a directory for the length of a test, detached at its end, before the sandbox is
// removed. Mounting needs root: where the system refuses, the test skips itself.
class ScopedMount {
 public:
  explicit ScopedMount(std::filesystem::path dir) : dir_(std::move(dir)) {}
  ~ScopedMount() {
    if (mounted_) {
      ::umount2(dir_.c_str(), MNT_DETACH);
    }
  }
  ScopedMount(const ScopedMount&) = delete;
  ScopedMount& operator=(const ScopedMount&) = delete;

  // A fresh tmpfs with `options` such as "size=16k" on the directory, created when missing;
  // false when mounting is not permitted.
  bool tmpfs(const char* options) {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, options) == 0;
    return succeeded(mounted_);
  }

  // The directory bound onto itself read-only: its files can be read but not removed.
  bool read_only_bind() {
    mounted_ = ::mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) == 0;
    return succeeded(mounted_ && ::mount(nullptr, dir_.c_str(), nullptr,
                                         MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0);
  }

  // Why the last mount failed.
  const std::string& error() const { return error_; }

 private:
  bool succeeded(bool ok) {
    error_ = ok ? "" : std::strerror(errno);
    return ok;
  }

  std::filesystem::path dir_;
  bool mounted_ = false;
  std::string error_;
};

}  // namespace kestl::test
