/*
 * A table test of format_size at its unit boundaries, 1024 and 1048576 bytes, and of its printf
 * rounding, up to the largest 64-bit count.
 */
#include "ui/format.hpp"

#include <gtest/gtest.h>

namespace kestl::ui {
namespace {

TEST(FormatSize, UnitsAndPrintfRounding) {
  struct Case {
    std::uint64_t bytes;
    std::string text;
  };
  // 1048575 bytes is still under one MiB, so it stays in KB, where it rounds up to 1024.0.
  const Case cases[] = {
      {0, "0 B"},
      {512, "512 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1280, "1.2 KB"},  // 1.25: the tie goes to the even digit
      {1536, "1.5 KB"},
      {1075, "1.0 KB"},  // 1.0498
      {1076, "1.1 KB"},  // 1.0508
      {1048575, "1024.0 KB"},
      {1048576, "1.0 MB"},
      {3ULL << 30, "3072.0 MB"},
      {UINT64_MAX, "17592186044416.0 MB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(format_size(c.bytes), c.text);
  }
}

}  // namespace
}  // namespace kestl::ui
