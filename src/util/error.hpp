#pragma once

#include <string>
#include <string_view>
#include <vector>

// Errors as values, carrying the chain of causes and the exit status to the entry point, which
// reports them once.
namespace kestl {

// An error value: a message, the chain of lower errors that caused it (nearest
// first) and the exit status the process ends with when it reaches the top.
class Error {
 public:
  explicit Error(std::string message);

  // The operating system's text for errnum, with no context; callers wrap it.
  static Error from_errno(int errnum);
  // "{subject}: {the operating system's text for errnum}".
  static Error from_errno(int errnum, std::string_view subject);
  // A cancellation by the user: exit status 130, and the report prints nothing.
  static Error cancelled();

  // Makes `context` the message; the old message becomes cause 0.
  [[nodiscard]] Error wrap(std::string context) &&;

  const std::string& message() const { return message_; }
  const std::vector<std::string>& causes() const { return causes_; }
  int exit_status() const { return exit_status_; }
  // The errno value the error was made from; 0 when it was not.
  int os_error() const { return os_error_; }
  bool is_cancelled() const { return exit_status_ == 130; }

 private:
  std::string message_;
  std::vector<std::string> causes_;
  int exit_status_ = 1;
  int os_error_ = 0;
};

}  // namespace kestl
