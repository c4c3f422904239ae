/*
 * Tests how pager_command splits PAGER into an argument vector, and how show_in_pager behaves when
 * standard output is a file and when it is a terminal. In the terminal table, each pager outcome
 * has an expected output: the text appears once when the pager succeeds, once when it cannot
 * start, fails or stops reading, and twice when it prints the text and then exits with failure.
 */
#include "ui/pager.hpp"

#include <gtest/gtest.h>

#include "support/captured_fd.hpp"
#include "support/scoped_env.hpp"

namespace kestl::ui {
namespace {

using test::CapturedFd;
using test::ScopedEnv;

TEST(PagerCommand, PagerVariableSplitAtWhitespaceElseLess) {
  using Argv = std::vector<std::string>;
  struct Case {
    const char* name;
    std::optional<std::string> pager;
    Argv argv;
  };
  // The fallback vector. Unset, empty, blank and invalid UTF-8 values all lead to it, because
  // pager_command only splits a value that is valid UTF-8 and not blank after trimming.
  const Argv less{"less", "-RFX"};
  const Case cases[] = {
      {"unset", std::nullopt, less},
      {"empty", "", less},
      {"blank", " \t\n ", less},
      {"invalid UTF-8", "more\xFF", less},
      {"one word", "cat", {"cat"}},
      {"runs of whitespace", "  most\t -s  +2 ", {"most", "-s", "+2"}},
      {"no quoting", "pager 'a b'", {"pager", "'a", "b'"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pager_command(c.pager), c.argv);
  }
}

TEST(Pager, WritesTextUnchangedWhenNotATerminal) {
  // A pager of false would fail if it ran. Because standard output is a file, no pager is started,
  // so the text arrives byte for byte, missing newline included.
  ScopedEnv pager("PAGER", "false");
  CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::file);
  show_in_pager("no newline at the end");
  EXPECT_EQ(out.finish(), "no newline at the end");
}

TEST(Pager, OnATerminalPipesThroughThePagerOrFallsBackToPlainOutput) {
  std::string big;  // far more than a pipe holds, so a pager that reads nothing breaks the pipe
  for (int i = 0; i < 20000; ++i) {
    big += "line " + std::to_string(i) + "\n";
  }
  struct Case {
    const char* name;
    std::string pager;
    std::string text;
    std::string shown;
  };
  // The cat case copies its input and then fails on the missing file, so page returns false after
  // the text was already shown and show_in_pager writes it a second time. In the true case the
  // program exits without reading, which breaks the input, so the text is written directly.
  const Case cases[] = {
      {"pager shows it once", "cat", "first\nsecond\n", "first\nsecond\n"},
      {"pager gets its arguments", "tr  a-z\tA-Z", "first\n", "FIRST\n"},
      {"missing program: printed directly", "kestl-test-no-such-pager --flag", "direct\n",
       "direct\n"},
      {"pager fails: printed directly", "false", "after failure\n", "after failure\n"},
      {"pager fails after showing it: printed again", "cat - /kestl-test-no-such-file", "twice\n",
       "twice\ntwice\n"},
      {"pager leaves early: printed directly", "true", big, big},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv pager("PAGER", c.pager);
    // Failing pagers write their messages through the inherited standard error, so it is captured
    // separately from the output being checked.
    CapturedFd err(STDERR_FILENO, CapturedFd::Kind::file);
    // Standard output counts as a terminal here, so the isatty check in show_in_pager passes and
    // the pager path runs.
    CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::terminal);
    show_in_pager(c.text);
    EXPECT_EQ(out.finish(), c.shown);
  }
}

}  // namespace
}  // namespace kestl::ui
