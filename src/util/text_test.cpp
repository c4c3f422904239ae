#include "util/text.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace kestl::text {
namespace {

TEST(Utf8, ValidityDecodingAndLossyReplacementFollowMaximalSubparts) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
    std::optional<CodePoint> first;  // decoded at the start
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", true, "plain", CodePoint{'p', 1}},
      {"\xC3\xA9t\xC3\xA9", true, "\xC3\xA9t\xC3\xA9", CodePoint{0xE9, 2}},
      {"\xEF\xBB\xB7", true, "\xEF\xBB\xB7", CodePoint{0xFEF7, 3}},
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80", CodePoint{0x1F600, 4}},
      {"a\xFF"
       "b",
       false, "a" + fffd + "b", CodePoint{'a', 1}},
      {"\xC0\xAF", false, fffd + fffd, std::nullopt},                        // overlong
      {"\xED\xA0\x80", false, fffd + fffd + fffd, std::nullopt},             // surrogate
      {"\xF0\x9F\x98", false, fffd, std::nullopt},                           // truncated at the end
      {"\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd, std::nullopt},  // past U+10FFFF
      {"\xE0\x9F\xBF", false, fffd + fffd + fffd, std::nullopt},             // overlong, 3 bytes
      {"\xF0\x8F\xBF\xBF", false, fffd + fffd + fffd + fffd, std::nullopt},  // overlong, 4 bytes
      {"\xF5\x80\x80\x80", false, fffd + fffd + fffd + fffd, std::nullopt},  // no such lead
      {"\xE0\xA0\x80\xF4\x8F\xBF\xBF", true, "\xE0\xA0\x80\xF4\x8F\xBF\xBF", CodePoint{0x800, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    EXPECT_EQ(to_utf8_lossy(c.bytes), c.lossy);
    EXPECT_EQ(decode_utf8(c.bytes, 0), c.first);
  }
  EXPECT_EQ(decode_utf8("a\xC3\xA9", 1), (CodePoint{0xE9, 2}));
}

TEST(Text, TrimAndSplit) {
  EXPECT_EQ(trim("  a b \t\n"), "a b");
  EXPECT_EQ(trim(" \t "), "");
  EXPECT_EQ(split_whitespace("  less  -R\t-F "), (std::vector<std::string>{"less", "-R", "-F"}));
  EXPECT_TRUE(split_whitespace("   ").empty());
  EXPECT_EQ(split("a::b", ':'), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(code_points("\xE2\x9C\x94 ok"), 4u);
  EXPECT_EQ(to_upper_ascii("en_US.utf8"), "EN_US.UTF8");
}

TEST(Text, ClosestMatchOffersOnlyANameWithinAFewEdits) {
  const std::vector<std::string> commands = {"status", "stats", "restore", "add", "apply"};
  struct Case {
    const char* typed;
    std::optional<std::string> match;
  };
  const Case cases[] = {
      {"stauts", "status"},  // neighbours swapped
      {"statu", "status"},   // one left out
      {"aply", "apply"},     // short names allow one edit
      {"ad", "add"},
      {"stat", "stats"},         // the nearest wins
      {"status", std::nullopt},  // typed right
      {"xyz", std::nullopt},
      {"rstr", std::nullopt},  // three edits away from "restore": too far for four letters
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(closest_match(c.typed, commands), c.match);
  }
  EXPECT_EQ(tip_line("profile", "wrok", {"home", "work"}),
            "\n\n  tip: a similar profile exists: 'work'");
  EXPECT_EQ(tip_line("profile", "laptop", {"home", "work"}), "");
}

TEST(Text, DisplayPathIsValidUtf8) {
  struct Case {
    std::string path;
    std::string shown;
  };
  const Case cases[] = {
      {".config/nvim/init.vim", ".config/nvim/init.vim"},
      {"caf\u00e9/.rc", "caf\u00e9/.rc"},
      {"bad\xff/.rc", "bad\uFFFD/.rc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(display_path(c.path), c.shown);
    EXPECT_EQ(display_path(std::string(c.path)), c.shown);  // a text it may take over
  }
}

TEST(Text, EscapeControlLeavesNoByteThatSteersTheTerminal) {
  EXPECT_EQ(escape_control(".ssh/id"), ".ssh/id");
  EXPECT_EQ(escape_control("a\x1b]0;T\a\nb\x7f"), "a\\x1b]0;T\\x07\\x0ab\\x7f");
  EXPECT_EQ(escape_control("caf\xc3\xa9 \xff"), "caf\xc3\xa9 \xef\xbf\xbd");
}

}  // namespace
}  // namespace kestl::text
