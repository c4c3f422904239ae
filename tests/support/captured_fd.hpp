#pragma once

// Redirects a standard stream of this process into a file or a pseudo-terminal, for tests of
// what kestl prints.

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace kestl::test {

// Points `fd` (1 or 2) at a regular file or at the slave side of a fresh pseudo-terminal in
// raw mode until finish(), and returns the bytes written there meanwhile. A reader thread
// drains the terminal so that large writes cannot block.
class CapturedFd {
 public:
  enum class Kind { file, terminal };

  CapturedFd(int fd, Kind kind) : fd_(fd) {
    flush();
    saved_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 3);
    if (kind == Kind::file) {
      file_ = std::tmpfile();
      target_ = ::fileno(file_);
    } else {
      open_terminal();
    }
    ::dup2(target_, fd_);
  }

  ~CapturedFd() { finish(); }
  CapturedFd(const CapturedFd&) = delete;
  CapturedFd& operator=(const CapturedFd&) = delete;

  // Restores the stream and returns everything written to it.
  std::string finish() {
    if (saved_ < 0) {
      return captured_;
    }
    flush();
    ::dup2(saved_, fd_);
    ::close(saved_);
    saved_ = -1;
    if (file_ != nullptr) {
      std::rewind(file_);
      std::array<char, 4096> buffer{};
      std::size_t n = 0;
      while ((n = std::fread(buffer.data(), 1, buffer.size(), file_)) > 0) {
        captured_.append(buffer.data(), n);
      }
      std::fclose(file_);
      file_ = nullptr;
    } else {
      ::close(target_);  // the last slave descriptor: the reader then sees the end
      reader_.join();
      ::close(master_);
    }
    return captured_;
  }

 private:
  void flush() { std::fflush(fd_ == STDOUT_FILENO ? stdout : stderr); }

  void open_terminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(::grantpt(master_), 0);
    EXPECT_EQ(::unlockpt(master_), 0);
    std::array<char, 128> name{};
    EXPECT_EQ(::ptsname_r(master_, name.data(), name.size()), 0);
    target_ = ::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(target_, 0);
    termios mode{};
    ::tcgetattr(target_, &mode);
    ::cfmakeraw(&mode);  // no newline translation, no echo
    ::tcsetattr(target_, TCSANOW, &mode);
    reader_ = std::thread([this] { read_terminal(); });
  }

  // Collects what the terminal shows until it ends: read fails with EIO once no slave descriptor
  // is left open.
  void read_terminal() {
    std::array<char, 4096> buffer{};
    for (;;) {
      const ssize_t n = ::read(master_, buffer.data(), buffer.size());
      if (n > 0) {
        captured_.append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
  }

  int fd_;
  int saved_ = -1;
  int target_ = -1;
  int master_ = -1;
  std::FILE* file_ = nullptr;
  std::thread reader_;
  std::string captured_;
};

}  // namespace kestl::test
