#pragma once

#include <cstdint>
#include <string>

namespace kestl::ui {

// "N B" below 1024 bytes, else KiB below 1 MiB, else MiB (no larger unit), with one
// decimal rounded as printf's "%.1f" does: 512 B, 1.5 KB, 3072.0 MB.
std::string format_size(std::uint64_t bytes);

}  // namespace kestl::ui
