#pragma once

#include <unistd.h>

// A file descriptor that closes itself, so that no path out of a function leaks one.
namespace kestl {

// Owns a file descriptor and closes it when it goes out of scope; -1 means none.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes the descriptor now; close's result (0, or -1 with errno set), 0 when there is none.
  int reset() {
    if (fd_ < 0) {
      return 0;
    }
    const int closed = ::close(fd_);
    fd_ = -1;
    return closed;
  }

 private:
  int fd_ = -1;
};

}  // namespace kestl
