#pragma once

#include <cstdint>
#include <string>

// Sizes in bytes written for people, as list, stats, doctor and backup show them.
namespace kestl::ui {

// "N B" below 1024 bytes, else KiB below 1 MiB, else MiB (no larger unit), with one
// decimal rounded as printf's "%.1f" does: 512 B, 1.5 KB, 3072.0 MB.
std::string format_size(std::uint64_t bytes);

}  // namespace kestl::ui
