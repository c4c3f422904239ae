/*
 * Opens a pseudo-terminal pair sized to the given rows and columns, and owns both descriptors
 * until they are closed or moved away. Failure is reported as a Pty with master -1 and an error
 * text, not as an exception.
 */
#include "support/pty.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace kestl::test {

// Setting the source's descriptors to -1 leaves only this object to close them.
Pty::Pty(Pty&& other) noexcept
    : master_(other.master_), slave_(other.slave_), error_(std::move(other.error_)) {
  other.master_ = -1;
  other.slave_ = -1;
}

Pty::~Pty() {
  close_slave();
  if (master_ >= 0) {
    ::close(master_);
  }
}

// Resetting to -1 makes a later call, including the one in the destructor, do nothing.
void Pty::close_slave() {
  if (slave_ >= 0) {
    ::close(slave_);
    slave_ = -1;
  }
}

Pty Pty::open(unsigned short rows, unsigned short columns) {
  Pty pty;
  // errno is turned into text before anything is closed, because close may change errno. The
  // lambda then releases whatever was already opened and hands the Pty back.
  auto fail = [&pty](const char* step) {
    pty.error_ = std::string(step) + ": " + std::strerror(errno);
    pty.close_slave();
    if (pty.master_ >= 0) {
      ::close(pty.master_);
      pty.master_ = -1;
    }
    return std::move(pty);
  };
  pty.master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.master_ < 0) {
    return fail("posix_openpt");
  }
  if (::grantpt(pty.master_) != 0) {
    return fail("grantpt");
  }
  if (::unlockpt(pty.master_) != 0) {
    return fail("unlockpt");
  }
  std::array<char, 128> name{};
  if (::ptsname_r(pty.master_, name.data(), name.size()) != 0) {
    return fail("ptsname_r");
  }
  // We hold the slave open until the child has it, so the master never reports a
  // hang-up merely because no one has opened the other end yet.
  pty.slave_ = ::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.slave_ < 0) {
    return fail("open slave");
  }
  // The fields of winsize are rows, columns, then pixel width and height, which are left at zero.
  const winsize size{rows, columns, 0, 0};
  if (::ioctl(pty.master_, TIOCSWINSZ, &size) != 0) {
    return fail("TIOCSWINSZ");
  }
  return pty;
}

}  // namespace kestl::test
