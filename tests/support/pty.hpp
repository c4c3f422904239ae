#pragma once

#include <string>

// Pseudo-terminals for tests of what kestl does when a person sits at a terminal.
namespace kestl::test {

// Both ends of a new pseudo-terminal, opened close-on-exec and without making either
// our controlling terminal. Closes what it still owns.
class Pty {
 public:
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  Pty(Pty&& other) noexcept;
  Pty& operator=(Pty&&) = delete;
  ~Pty();

  // A pty of `rows` x `columns`; on failure a Pty whose master() is -1 and error()
  // says what went wrong.
  static Pty open(unsigned short rows, unsigned short columns);

  int master() const { return master_; }
  int slave() const { return slave_; }
  const std::string& error() const { return error_; }
  void close_slave();

 private:
  Pty() = default;
  int master_ = -1;
  int slave_ = -1;
  std::string error_;
};

}  // namespace kestl::test
