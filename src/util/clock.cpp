#include "util/clock.hpp"

#include <time.h>

#include <array>

namespace kestl::clock {
namespace {

tm local_now() {
  const time_t now = ::time(nullptr);
  tm local{};
  ::localtime_r(&now, &local);
  return local;
}

}  // namespace

// Each format is a literal at its strftime call, so the compiler checks it.

std::string local_date() {
  const tm now = local_now();
  std::array<char, 16> text{};
  const std::size_t size = ::strftime(text.data(), text.size(), "%Y-%m-%d", &now);
  return std::string(text.data(), size);
}

std::string local_date_time() {
  const tm now = local_now();
  std::array<char, 32> text{};
  const std::size_t size = ::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &now);
  return std::string(text.data(), size);
}

}  // namespace kestl::clock
