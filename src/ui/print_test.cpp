/*
 * Checks the printers' lines end to end. The fixture sets LANG to C.UTF-8 and clears the other
 * locale variables and NO_COLOR, so symbols come from the Unicode set and colour depends only on
 * whether the captured standard output is a terminal. Only the symbol is coloured, and the message
 * passes through unchanged. Raw writes keep their bytes exactly.
 */
#include "ui/print.hpp"

#include <gtest/gtest.h>

#include "support/captured_fd.hpp"
#include "support/scoped_env.hpp"

namespace kestl::ui {
namespace {

using test::CapturedFd;
using test::ScopedEnv;

class Printers : public ::testing::Test {
 protected:
  // LC_ALL and LC_CTYPE are cleared because choose_symbols would consult them before LANG.
  ScopedEnv lc_all_{"LC_ALL", std::nullopt};
  ScopedEnv lc_ctype_{"LC_CTYPE", std::nullopt};
  ScopedEnv lang_{"LANG", "C.UTF-8"};
  ScopedEnv no_color_{"NO_COLOR", std::nullopt};
};

TEST_F(Printers, PaintOnlyTheSymbolAndWriteToTheirStream) {
  CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::terminal);
  CapturedFd err(STDERR_FILENO, CapturedFd::Kind::file);
  print_success("done");
  print_warning("careful");
  // A message with a newline gets one symbol and one trailing newline. The second line has no
  // prefix.
  print_info("note\nsecond line");
  print_error("failed");
  EXPECT_EQ(out.finish(),
            "\x1b[32m✔ \x1b[0mdone\n"
            "\x1b[33m⚠ \x1b[0mcareful\n"
            "\x1b[36mℹ \x1b[0mnote\nsecond line\n");
  EXPECT_EQ(err.finish(), "\x1b[31m✖ \x1b[0mfailed\n");
}

TEST_F(Printers, ErrorLineFollowsStandardOutputForColour) {
  CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::file);
  // Standard error is a terminal but standard output is not, so the error line stays uncoloured.
  CapturedFd err(STDERR_FILENO, CapturedFd::Kind::terminal);
  print_error("failed");
  print_success("done");
  EXPECT_EQ(err.finish(), "✖ failed\n");
  EXPECT_EQ(out.finish(), "✔ done\n");
}

TEST_F(Printers, AsciiSymbolsOutsideUtf8Locales) {
  // Overrides the fixture's LANG for this test, so choose_symbols finds no hit and picks the ASCII
  // set.
  ScopedEnv lang("LANG", "C");
  CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::file);
  CapturedFd err(STDERR_FILENO, CapturedFd::Kind::file);
  print_success("a");
  print_warning("b");
  print_info("c");
  print_error("d");
  EXPECT_EQ(out.finish(), "* a\n! b\ni c\n");
  EXPECT_EQ(err.finish(), "x d\n");
}

TEST_F(Printers, RawWritesAreUnchanged) {
  CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::file);
  CapturedFd err(STDERR_FILENO, CapturedFd::Kind::file);
  write_out("{\"a\": 1}");
  write_out("");
  // The explicit length of 3 keeps the embedded NUL, which a plain literal would end at.
  write_err(std::string_view("a\0b", 3));
  EXPECT_EQ(out.finish(), "{\"a\": 1}");
  EXPECT_EQ(err.finish(), std::string("a\0b", 3));
}

}  // namespace
}  // namespace kestl::ui
