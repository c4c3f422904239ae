/*
 * Table-driven tests of the terminal layer's pure functions: key decoding, taking cursor reports
 * out of pending input, and tracking where written text leaves the cursor. Each test lists named
 * cases and loops over them under SCOPED_TRACE, so a failure names its case. No terminal, pipe or
 * screen is touched here.
 */
#include "ui/terminal.hpp"

#include <gtest/gtest.h>

// The terminal's input and output on real pipes and pseudo-terminals are tested in
// prompt_test.cpp, together with the prompts built on them; these are the pure parts.

namespace kestl::ui::terminal {
namespace {

// `length` is how many bytes the key consumed from the front; for example "\x1b[1;2A" takes all 6
// bytes, and shift+up still decodes as other, not up.
TEST(DecodeKey, TellsArrowsEnterAndCancelFromOtherKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    bool more_may_follow;
    // nullopt means decode_key must wait for more input instead of deciding, which only happens
    // when more_may_follow is true.
    std::optional<DecodedKey> key;
  };
  const Case cases[] = {
      {"up", "\x1b[A", true, DecodedKey{Key::up, 3}},
      {"down, more keys behind it", "\x1b[Bxyz", true, DecodedKey{Key::down, 3}},
      {"up in application mode", "\x1bOA", true, DecodedKey{Key::up, 3}},
      {"down in application mode", "\x1bOB", true, DecodedKey{Key::down, 3}},
      {"right arrow", "\x1b[C", true, DecodedKey{Key::other, 3}},
      {"shift+up is not up", "\x1b[1;2A", true, DecodedKey{Key::other, 6}},
      {"page down", "\x1b[6~\r", true, DecodedKey{Key::other, 4}},
      {"late cursor report", "\x1b[12;40R", true, DecodedKey{Key::other, 8}},
      {"enter as CR", "\r", true, DecodedKey{Key::enter, 1}},
      {"enter as LF", "\n", true, DecodedKey{Key::enter, 1}},
      {"ctrl+c byte", "\x03", true, DecodedKey{Key::cancel, 1}},
      {"esc, then esc", "\x1b\x1b", true, DecodedKey{Key::cancel, 1}},
      {"esc alone, more may come", "\x1b", true, std::nullopt},
      {"esc alone, nothing more", "\x1b", false, DecodedKey{Key::cancel, 1}},
      {"cut-off sequence, more may come", "\x1b[1;", true, std::nullopt},
      {"cut-off sequence, nothing more", "\x1b[1;", false, DecodedKey{Key::other, 4}},
      {"alt+x", "\x1bx", true, DecodedKey{Key::other, 2}},
      {"broken sequence ends at the stray byte", "\x1b[1\x01", true, DecodedKey{Key::other, 3}},
      {"letter", "q\r", true, DecodedKey{Key::other, 1}},
      {"two-byte UTF-8 letter", "\xc3\xa9\r", true, DecodedKey{Key::other, 2}},
      {"four-byte UTF-8 letter", "\xf0\x9f\x98\x80", true, DecodedKey{Key::other, 4}},
      {"cut-off UTF-8 letter", "\xe2\x82", true, DecodedKey{Key::other, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_key(c.bytes, c.more_may_follow), c.key);
  }
}

// `left` is what pending must hold afterwards: only the first complete report is removed, and on
// failure the input stays byte for byte.
TEST(CursorReport, IsTakenOutOfTheInputAndEverythingElseStays) {
  struct Case {
    const char* name;
    std::string pending;
    std::optional<Position> position;
    std::string left;
  };
  const Case cases[] = {
      {"report alone", "\x1b[12;5R", Position{12, 5}, ""},
      {"keys around it", "ab\x1b[B\x1b[3;80R\r", Position{3, 80}, "ab\x1b[B\r"},
      {"first of two", "\x1b[1;1R\x1b[2;2R", Position{1, 1}, "\x1b[2;2R"},
      {"shift+up looks alike but has no row", "\x1b[;2R", std::nullopt, "\x1b[;2R"},
      {"incomplete", "x\x1b[12;5", std::nullopt, "x\x1b[12;5"},
      {"arrow before a report", "\x1b[A\x1b[7;9R", Position{7, 9}, "\x1b[A"},
      {"row zero is no report", "\x1b[0;4R", std::nullopt, "\x1b[0;4R"},
      {"nothing", "", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy is taken because take_cursor_report edits its argument in place, and the cases are
    // const.
    std::string pending = c.pending;
    EXPECT_EQ(take_cursor_report(pending), c.position);
    // Checked after the call, since the report's removal is part of the expected result.
    EXPECT_EQ(pending, c.left);
  }
}

// A full line leaves a pending wrap: "abcd" on 4 columns ends at row 0, column 5, and one more
// character moves to row 1, column 2, while a newline there counts as a single row.
TEST(Advance, CountsRowsLikeTheTerminalDoes) {
  struct Case {
    const char* name;
    Offset from;
    std::string text;
    int columns;
    // Rows are counted from the same origin as `from`, so a start of {3, 1} plus "a\n" gives {4,
    // 1}.
    Offset to;
  };
  const Case cases[] = {
      {"plain text", {0, 1}, "abc", 80, {0, 4}},
      {"newlines", {0, 1}, "a\nb\n", 80, {2, 1}},
      {"carriage return", {1, 7}, "ab\rc", 80, {1, 2}},
      {"exactly full line waits to wrap", {0, 1}, "abcd", 4, {0, 5}},
      {"full line then newline is one row", {0, 1}, "abcd\nx", 4, {1, 2}},
      {"one more character wraps", {0, 1}, "abcde", 4, {1, 2}},
      {"long line wraps twice", {0, 1}, std::string(9, 'x'), 4, {2, 2}},
      {"colour and cursor sequences take no room", {0, 1}, "\x1b[1mab\x1b[0m\x1b[?25l", 80, {0, 3}},
      {"UTF-8 counts one cell per character", {0, 1}, "\u2191\u2193: x", 80, {0, 6}},
      {"tab to the next stop", {0, 3}, "\t", 80, {0, 9}},
      {"tab stops at the edge", {0, 78}, "\t", 80, {0, 80}},
      {"starts below the origin", {3, 1}, "a\n", 80, {4, 1}},
      {"backspace", {0, 5}, "\b", 80, {0, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(advance(c.from, c.text, c.columns), c.to);
  }
}

}  // namespace
}  // namespace kestl::ui::terminal
