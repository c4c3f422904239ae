/*
 * Fixes the colour, symbol and styling decisions in place. Table tests pass explicit values to the
 * overloads that take arguments. The other tests set environment variables and capture standard
 * output or error as a terminal or a file, to show that the process-level overloads read the real
 * environment and descriptors on each call. Invalid UTF-8 values appear throughout, showing that
 * they count as unset.
 */
#include "ui/paint.hpp"

#include <gtest/gtest.h>

#include "support/captured_fd.hpp"
#include "support/scoped_env.hpp"
#include "ui/print.hpp"

namespace kestl::ui {
namespace {

using test::CapturedFd;
using test::ScopedEnv;

// Neither byte can occur in UTF-8, so every rule treats a variable holding this value as unset.
const std::string k_invalid_utf8 = "\xFF\xFE";

TEST(ColourDecision, NoColorWithValidValueWinsElseTerminalDecides) {
  struct Case {
    const char* name;
    std::optional<std::string> no_color;
    bool terminal;
    bool colour;
  };
  // An empty NO_COLOR turns colour off: what counts is that it is present, not what it contains.
  const Case cases[] = {
      {"unset, terminal", std::nullopt, true, true},
      {"unset, not a terminal", std::nullopt, false, false},
      {"empty, terminal", "", true, false},
      {"set, terminal", "1", true, false},
      {"invalid UTF-8 counts as unset, terminal", k_invalid_utf8, true, true},
      {"invalid UTF-8 counts as unset, not a terminal", k_invalid_utf8, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(colour_enabled(c.no_color, c.terminal), c.colour);
  }
}

TEST(Paint, WrapsInSgrOnlyWhenColourIsOn) {
  EXPECT_EQ(paint("ok", 32, true), "\x1b[32mok\x1b[0m");
  // Code 0 is still wrapped, because paint has no special case for the reset code.
  EXPECT_EQ(paint("x", 0, true), "\x1b[0mx\x1b[0m");
  EXPECT_EQ(paint("ok", 32, false), "ok");
}

TEST(Paint, FollowsStandardOutputOfTheProcess) {
  // With NO_COLOR cleared, only the kind of descriptor decides the first two blocks.
  ScopedEnv no_color("NO_COLOR", std::nullopt);
  {
    CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::terminal);
    EXPECT_EQ(paint("a", 36), "\x1b[36ma\x1b[0m");
  }
  {
    CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::file);
    EXPECT_EQ(paint("a", 36), "a");
  }
  {
    // An empty NO_COLOR wins even though standard output is a terminal.
    ScopedEnv off("NO_COLOR", "");
    CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::terminal);
    EXPECT_EQ(paint("a", 36), "a");
  }
}

TEST(SymbolChoice, FirstUtf8LocaleVariableSelectsUnicode) {
  struct Case {
    const char* name;
    std::optional<std::string> lc_all, lc_ctype, lang;
    bool unicode;
  };
  const std::nullopt_t unset = std::nullopt;
  const Case cases[] = {
      {"LANG=C.UTF-8", unset, unset, "C.UTF-8", true},
      {"LC_ALL=POSIX, others empty", "POSIX", "", "", false},
      {"LC_ALL=en_US.utf8", "en_US.utf8", unset, unset, true},
      {"LC_ALL=C does not stop the search", "C", unset, "en_US.UTF-8", true},
      {"LC_CTYPE hit", "C", "de_DE.Utf8", "C", true},
      {"nothing set", unset, unset, unset, false},
      {"UTF-16 is no hit", "en_US.UTF-16", unset, unset, false},
      {"invalid UTF-8 value is skipped", "UTF-8" + k_invalid_utf8, unset, "C", false},
      {"invalid UTF-8 value is skipped, next one hits", k_invalid_utf8, unset, "C.UTF-8", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SymbolSet& chosen = choose_symbols(c.lc_all, c.lc_ctype, c.lang);
    // Comparing addresses checks which of the two constants is returned by reference, not merely
    // that the contents are equal.
    EXPECT_EQ(&chosen, c.unicode ? &k_unicode_symbols : &k_ascii_symbols);
  }
}

TEST(SymbolChoice, ReadsTheEnvironmentOnEveryCall) {
  // With LC_ALL and LC_CTYPE cleared, LANG alone decides. Changing LANG between the two calls
  // changes the result, which shows the value is not cached.
  ScopedEnv lc_all("LC_ALL", std::nullopt);
  ScopedEnv lc_ctype("LC_CTYPE", std::nullopt);
  {
    ScopedEnv lang("LANG", "C");
    EXPECT_EQ(&current_symbols(), &k_ascii_symbols);
  }
  ScopedEnv lang("LANG", "en_GB.UTF-8");
  EXPECT_EQ(&current_symbols(), &k_unicode_symbols);
}

TEST(StyledFragments, EnablingRule) {
  struct Case {
    const char* name;
    StylingEnv env;
    bool terminal;
    bool styled;
  };
  const std::nullopt_t unset = std::nullopt;
  const Case cases[] = {
      {"terminal with TERM", {unset, "xterm", unset, unset}, true, true},
      {"not a terminal", {unset, "xterm", unset, unset}, false, false},
      {"TERM unset", {unset, unset, unset, unset}, true, false},
      {"TERM dumb", {unset, "dumb", unset, unset}, true, false},
      {"CLICOLOR=0", {unset, "xterm", "0", unset}, true, false},
      {"CLICOLOR=1", {unset, "xterm", "1", unset}, true, true},
      {"NO_COLOR empty", {"", "xterm", unset, unset}, true, false},
      {"NO_COLOR invalid UTF-8 counts as unset",
       {k_invalid_utf8, "xterm", unset, unset},
       true,
       true},
      {"CLICOLOR_FORCE forces off a terminal", {unset, unset, "0", "1"}, false, true},
      {"CLICOLOR_FORCE=0 forces nothing", {unset, "xterm", unset, "0"}, false, false},
      {"CLICOLOR_FORCE=0 leaves a terminal on", {unset, "xterm", unset, "0"}, true, true},
      {"NO_COLOR beats CLICOLOR_FORCE", {"1", "xterm", unset, "1"}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(styling_enabled(c.env, c.terminal), c.styled);
  }
}

TEST(StyledFragments, StyleLooksAtTheGivenStream) {
  ScopedEnv no_color("NO_COLOR", std::nullopt);
  ScopedEnv term("TERM", "xterm");
  ScopedEnv clicolor("CLICOLOR", std::nullopt);
  ScopedEnv force("CLICOLOR_FORCE", std::nullopt);
  CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::file);
  // Standard output is a file and standard error a terminal. The fd argument decides, unlike
  // paint, which always follows standard output.
  CapturedFd err(STDERR_FILENO, CapturedFd::Kind::terminal);
  EXPECT_EQ(style("word", 35, STDOUT_FILENO), "word");
  EXPECT_EQ(style("word", 35, STDERR_FILENO), "\x1b[35mword\x1b[0m");
}

}  // namespace
}  // namespace kestl::ui
