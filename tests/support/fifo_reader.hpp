#pragma once

// A reader at the other end of a FIFO while a test writes into it, or has kestl write into it.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

namespace kestl::test {

// Holds the FIFO open for reading from construction, so a writer's open does not block, and
// collects on a thread of its own what writers write until the last one closes or finish() is
// called, whichever comes first.
class FifoReader {
 public:
  explicit FifoReader(const std::filesystem::path& fifo)
      : fd_(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    if (fd_ < 0 || ::pipe2(stop_.data(), O_CLOEXEC) != 0) {
      ADD_FAILURE() << "cannot read from " << fifo;
      return;
    }
    thread_ = std::thread([this] { drain(); });
  }
  ~FifoReader() {
    finish();
    for (const int fd : {fd_, stop_[0], stop_[1]}) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  // Everything written; call it once the writers are done. It does not wait for a writer that
  // never came (a FIFO replaced by another file, for one).
  std::string finish() {
    if (thread_.joinable()) {
      static_cast<void>(::write(stop_[1], "", 1));
      thread_.join();
    }
    return read_;
  }

 private:
  void drain() {
    for (;;) {
      std::array<pollfd, 2> wanted{{{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}}};
      if (::poll(wanted.data(), wanted.size(), -1) < 0) {
        if (errno == EINTR) {
          continue;
        }
        return;
      }
      // Linux reports neither data nor a hang-up before the first writer came, so a wake-up
      // without the stop means a writer came, and a read of nothing that its last one closed.
      const bool open = read_available();
      if (!open || wanted[1].revents != 0) {
        return;
      }
    }
  }

  // Appends what the FIFO holds now; false once no writer is left or on an error.
  bool read_available() {
    std::array<char, 4096> buffer{};
    for (;;) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n > 0) {
        read_.append(buffer.data(), static_cast<std::size_t>(n));
        continue;
      }
      return n < 0 && (errno == EAGAIN || errno == EINTR);
    }
  }

  int fd_;
  std::array<int, 2> stop_{-1, -1};
  std::string read_;
  std::thread thread_;
};

}  // namespace kestl::test
