/*
 * Builds Error values: plain messages, errno texts that remember the number, a cancellation with
 * exit status 130, and wrap, which moves the current message to the front of the causes under a
 * new context.
 */
#include "util/error.hpp"

#include <cstring>
#include <utility>

namespace kestl {

Error::Error(std::string message) : message_(std::move(message)) {}

Error Error::from_errno(int errnum) {
  Error e(std::strerror(errnum));
  e.os_error_ = errnum;
  return e;
}

Error Error::from_errno(int errnum, std::string_view subject) {
  Error e(std::string(subject) + ": " + std::strerror(errnum));
  e.os_error_ = errnum;
  return e;
}

Error Error::cancelled() {
  Error e("Cancelled");
  e.exit_status_ = 130;
  return e;
}

Error Error::wrap(std::string context) && {
  causes_.insert(causes_.begin(), std::move(message_));
  message_ = std::move(context);
  return std::move(*this);
}

}  // namespace kestl
