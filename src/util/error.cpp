#include "util/error.hpp"

#include <cstring>
#include <utility>

namespace kestl {

Error::Error(std::string message) : message_(std::move(message)) {}

Error Error::from_errno(int errnum) {
  return Error(std::strerror(errnum));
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
