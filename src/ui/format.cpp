/*
 * Renders a byte count as text in B, KB or MB, formatting through snprintf into a fixed buffer.
 */
#include "ui/format.hpp"

#include <array>
#include <cstdio>

namespace kestl::ui {

std::string format_size(std::uint64_t bytes) {
  constexpr std::uint64_t k_kib = 1024;
  constexpr std::uint64_t k_mib = k_kib * k_kib;
  if (bytes < k_kib) {
    return std::to_string(bytes) + " B";
  }
  const bool in_kib = bytes < k_mib;
  // The division is in double, so 1536 bytes gives 1.5 and is printed as "1.5 KB".
  const double value = static_cast<double>(bytes) / static_cast<double>(in_kib ? k_kib : k_mib);
  std::array<char, 64> buffer{};
  std::snprintf(buffer.data(), buffer.size(), in_kib ? "%.1f KB" : "%.1f MB", value);
  return buffer.data();
}

}  // namespace kestl::ui
