/*
 * Runs the prompts and the terminal layer under them on real file descriptors. PipedStdin swaps
 * standard input for a pipe, for the paths taken when input is not a terminal. TerminalSession
 * swaps standard input and output for a pseudo-terminal whose master end a reader thread reads,
 * types into and answers. Each such test calls the function under test, then finish(), and only
 * then checks what was shown, because gtest writes to standard output. FakeDialogs puts shell
 * scripts named zenity or kdialog alone on PATH, so the file-dialog functions run a known program
 * whose arguments can be read back.
 */
#include "ui/prompt.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/captured_fd.hpp"
#include "support/pty.hpp"
#include "support/sandbox.hpp"
#include "support/scoped_env.hpp"
#include "ui/terminal.hpp"

// The prompts and the terminal input and output under them, on real pipes and pseudo-terminals.

namespace kestl::ui {
namespace {

using test::CapturedFd;
using test::ScopedEnv;

// Points standard input at the read end of a pipe holding `text`. With `keep_open` the write end
// stays open, so a read that waited for more would never return.
class PipedStdin {
 public:
  // The whole text is written before anything reads it, so it has to fit in the pipe's buffer or
  // this write blocks.
  explicit PipedStdin(std::string_view text, bool keep_open = false) {
    std::array<int, 2> fds{-1, -1};
    EXPECT_EQ(::pipe2(fds.data(), O_CLOEXEC), 0);
    EXPECT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // F_DUPFD_CLOEXEC with 3 takes the lowest free descriptor from 3 up, so the saved copy never
    // lands on 0, 1 or 2 and is closed in any program this process starts.
    saved_ = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    ::dup2(fds[0], STDIN_FILENO);
    ::close(fds[0]);
    // Closing the write end here is what lets a read past `text` see end of file at once; rest()
    // relies on that to stop.
    if (keep_open) {
      writer_ = fds[1];
    } else {
      ::close(fds[1]);
    }
  }
  // The dup2 back also closes the pipe's read end, which was only held at STDIN_FILENO.
  ~PipedStdin() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
    if (writer_ >= 0) {
      ::close(writer_);
    }
  }
  // A copy would restore and close the same saved descriptor twice.
  PipedStdin(const PipedStdin&) = delete;
  PipedStdin& operator=(const PipedStdin&) = delete;

  // What is still in the pipe (only without `keep_open`).
  std::string rest() const {
    // Reads until read() returns 0 at end of file or fails; with `keep_open` it would block once
    // the pipe is drained.
    std::string left;
    std::array<char, 256> buffer{};
    ssize_t n = 0;
    while ((n = ::read(STDIN_FILENO, buffer.data(), buffer.size())) > 0) {
      left.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return left;
  }

 private:
  // -1 means no descriptor; writer_ holds one only with `keep_open`.
  int saved_ = -1;
  int writer_ = -1;
};

// Keys typed once `after` has been shown (searched from where the previous step's text ended).
struct Step {
  // Searched for in everything shown so far, from where the previous step's `after` ended.
  std::string after;
  // Raw bytes written to the master end, so "\r" or "\n" is Enter and "\x1b[B" the down arrow as
  // the tests below use them.
  std::string keys;
};

struct SessionOptions {
  // Handed to Pty::open as the terminal size; 24 by 80 unless a test sets it.
  unsigned short rows = 24;
  unsigned short columns = 80;
  std::vector<Step> steps{};
  // Answers to the cursor position queries, in turn, the last one repeated; none: no answer.
  std::vector<terminal::Position> positions{};
};

// Standard input and output of this process on a fresh pseudo-terminal until finish(). A reader
// thread collects what is shown, types the steps' keys and answers cursor position queries, as a
// user at a terminal would. Check results after finish(): gtest's own output goes to the
// pseudo-terminal until then.
class TerminalSession {
 public:
  // The pseudo-terminal is opened with the sizes from options_, then the old descriptors are
  // saved, the slave takes their place and only then does the reader start.
  explicit TerminalSession(SessionOptions options)
      : options_(std::move(options)), pty_(test::Pty::open(options_.rows, options_.columns)) {
    EXPECT_GE(pty_.master(), 0) << pty_.error();
    // Anything still buffered in stdout goes to the real output before the slave replaces it.
    std::fflush(stdout);
    saved_in_ = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    saved_out_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    ::dup2(pty_.slave(), STDIN_FILENO);
    ::dup2(pty_.slave(), STDOUT_FILENO);
    reader_ = std::thread([this] { collect(); });
  }
  // Finishing in the destructor restores the descriptors and joins the thread even when an ASSERT
  // returns early; a second finish() only returns shown_.
  ~TerminalSession() { finish(); }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Gives standard input and output back and returns everything shown (with the terminal's CR
  // before each LF).
  const std::string& finish() {
    // saved_in_ is -1 once finished, which makes this call idempotent.
    if (saved_in_ >= 0) {
      // Output still buffered from inside the session reaches the pseudo-terminal before the
      // descriptors go back.
      std::fflush(stdout);
      ::dup2(saved_in_, STDIN_FILENO);
      ::dup2(saved_out_, STDOUT_FILENO);
      ::close(saved_in_);
      ::close(saved_out_);
      saved_in_ = saved_out_ = -1;
      pty_.close_slave();  // the last slave descriptor: the reader then gets EIO
      // The join must come after the slave is closed: the reader only stops on a failed or empty
      // read, so joining first would wait forever.
      reader_.join();
    }
    // shown_ is written only by the reader, so reading it is only sound after the join.
    return shown_;
  }

  // The mode of the terminal as it is now.
  termios mode() const {
    // Read through the slave end, which finish() closes; the tests call this before finishing.
    termios now{};
    ::tcgetattr(pty_.slave(), &now);
    return now;
  }

 private:
  // Loops over partial writes; a failed or empty write drops the rest silently.
  void type(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t n = ::write(pty_.master(), bytes.data(), bytes.size());
      if (n <= 0) {
        return;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Runs on the reader thread; matching is redone after every chunk, so a prompt split across two
  // reads is found once it is complete.
  void collect() {
    std::array<char, 4096> buffer{};
    // Index of the next step whose `after` has not been seen yet.
    std::size_t step = 0;
    // Offset in shown_ where that search starts, so a step with the same `after` as the previous
    // one, like "File path: " twice, waits for a new occurrence.
    std::size_t step_from = 0;
    // Counts the position queries answered so far, which picks the answer from `positions`.
    std::size_t queries_seen = 0;
    // Offset past the last query seen, so each query is answered once.
    std::size_t query_from = 0;
    for (;;) {
      const ssize_t n = ::read(pty_.master(), buffer.data(), buffer.size());
      // An interrupted read is retried; any other failure or end ends collecting.
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        return;
      }
      shown_.append(buffer.data(), static_cast<std::size_t>(n));
      // Several steps may match in one chunk; each one's keys are typed as soon as its text is
      // found, before the next step is searched.
      for (std::size_t at = 0;
           step < options_.steps.size() &&
           (at = shown_.find(options_.steps[step].after, step_from)) != std::string::npos;
           ++step) {
        step_from = at + options_.steps[step].after.size();
        type(options_.steps[step].keys);
      }
      // Each "\x1b[6n" query gets "\x1b[row;columnR". With positions {{20, 1}, {24, 1}} the first
      // query gets 20;1 and every later one 24;1; with none the query goes unanswered, as on a
      // terminal that never replies.
      for (std::size_t at = 0; (at = shown_.find("\x1b[6n", query_from)) != std::string::npos;) {
        query_from = at + 4;
        if (!options_.positions.empty()) {
          const auto& p = options_.positions[std::min(queries_seen, options_.positions.size() - 1)];
          type("\x1b[" + std::to_string(p.row) + ";" + std::to_string(p.column) + "R");
        }
        ++queries_seen;
      }
    }
  }

  // Must stay declared before pty_, whose initializer reads options_.rows and options_.columns.
  SessionOptions options_;
  test::Pty pty_;
  int saved_in_ = -1;
  int saved_out_ = -1;
  std::thread reader_;
  // Only the reader thread appends here until finish() has joined it.
  std::string shown_;
};

// Each case gets a fresh pipe: "y" without a newline is still a line, and "\n yes\n" fails because
// only its first, empty line is read.
TEST(AskConfirmation, AcceptsOnlyYOrYesInAnyCaseOnceTrimmed) {
  struct Case {
    const char* input;
    bool accepted;
  };
  const Case cases[] = {
      {"y\n", true},       {"Y\n", true},       {" yes \n", true}, {"YES\n", true},
      {"\tyEs\r\n", true}, {"y", true},         {"ye\n", false},   {"yes please\n", false},
      {"\n", false},       {"", false},         {"n\n", false},    {"no\n", false},
      {"y es\n", false},   {"\n yes\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.input)));
    const PipedStdin in(c.input);
    // Standard output is captured so the prompt can be compared exactly, without a newline after
    // it.
    CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::file);
    const auto answer = ask_confirmation("Remove all managed files? [y/N]: ", false);
    EXPECT_EQ(out.finish(), "Remove all managed files? [y/N]: ");
    if (c.accepted) {
      EXPECT_TRUE(answer.has_value()) << answer.error().message();
    } else {
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error().message(), "Aborted");
      EXPECT_TRUE(answer.error().causes().empty());
      EXPECT_EQ(answer.error().exit_status(), 1);
    }
  }
}

// The "n\n" still in the pipe afterwards proves nothing was read.
TEST(AskConfirmation, AssumeYesNeitherAsksNorReads) {
  const PipedStdin in("n\n");
  CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::file);
  EXPECT_TRUE(ask_confirmation("Sure? [y/N]: ", true).has_value());
  EXPECT_EQ(out.finish(), "");
  EXPECT_EQ(in.rest(), "n\n");
}

TEST(ReadLine, TakesOneLineAtATimeAndNothingBeyondIt) {
  // "\r\n" gives "first" without its CR; "last" has no newline, so it stays unread after two
  // lines.
  const PipedStdin in("first\r\n\nlast");
  const auto first = terminal::read_line();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, "first");
  const auto empty = terminal::read_line();
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, "");
  // rest() drains the pipe, so the next read finds end of input rather than "last".
  EXPECT_EQ(in.rest(), "last");  // the rest is still in the pipe for whoever reads next
  const auto end = terminal::read_line();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(*end, std::nullopt);
}

TEST(Prompts, FailAtOnceWhenStandardInputIsNotATerminal) {
  // The open write end makes a prompt that read anyway hang instead of seeing end of file.
  const PipedStdin in("typed\n", true);  // a prompt that read anyway would wait forever
  CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::file);
  const auto expect_refused = [](const auto& result) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "Standard input is not a terminal");
  };
  expect_refused(ask_text("Name"));
  expect_refused(ask_text("Name", "x"));
  expect_refused(ask_required_text("File path", "Value cannot be empty."));
  expect_refused(ask_non_blank_text("Enter new profile name"));
  expect_refused(select_item("Select a file", {"a", "b"}));
  expect_refused(terminal::RawMode::enter());
  // No query is written either, as the empty output checked below shows.
  EXPECT_EQ(terminal::cursor_position(), std::nullopt);
  EXPECT_EQ(out.finish(), "");
}

TEST(TextInput, RendersThePlainThemeAndReturnsTheAnswer) {
  using Ask = Result<std::string> (*)();
  struct Case {
    const char* name;
    Ask ask;
    std::vector<Step> steps;
    std::string answer;
    std::vector<std::string> shown_in_order;
  };
  const Case cases[] = {
      {"no default",
       [] { return ask_text("Name"); },
       {{"Name: ", "Ada\n"}},
       "Ada",
       {"Name: ", "Ada\r\n", "\r\x1b[1A\x1b[JName: Ada\r\n"}},
      {"empty answer without default",
       [] { return ask_text("Name"); },
       {{"Name: ", "\n"}},
       "",
       {"Name: ", "\x1b[JName: \r\n"}},
      {"default taken on empty answer",
       [] { return ask_text("Branch", "main"); },
       {{"Branch [main]: ", "\n"}},
       "main",
       {"Branch [main]: ", "\x1b[JBranch: main\r\n"}},
      {"default replaced",
       [] { return ask_text("Branch", "main"); },
       {{"Branch [main]: ", "dev\n"}},
       "dev",
       {"Branch [main]: ", "\x1b[JBranch: dev\r\n"}},
      {"required: empty answer asked again",
       [] { return ask_required_text("File path", "Value cannot be empty."); },
       {{"File path: ", "\n"}, {"File path: ", "~/.bashrc\n"}},
       "~/.bashrc",
       {"File path: ", "\x1b[Jerror: Value cannot be empty.\r\nFile path: ",
        "\r\x1b[2A\x1b[JFile path: ~/.bashrc\r\n"}},
      {"non-blank: trimmed, blank asked again",
       [] { return ask_non_blank_text("Enter new profile name"); },
       {{"name: ", "  \n"}, {"empty.\x1b[0m\r\nEnter new profile name: ", " work \n"}},
       "work",
       {"\x1b[JEnter new profile name:   \r\n\x1b[33mValue cannot be empty.\x1b[0m\r\n",
        "\x1b[JEnter new profile name:  work \r\n"}},
  };
  // NO_COLOR stays unset, so the warning carries the "\x1b[33m" colour code the last case expects.
  const ScopedEnv colour("NO_COLOR", std::nullopt);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalSession session({.steps = c.steps});
    const auto answer = c.ask();
    const std::string shown = session.finish();
    ASSERT_TRUE(answer.has_value()) << answer.error().message() << "\n" << shown;
    EXPECT_EQ(*answer, c.answer);
    std::size_t from = 0;
    for (const auto& part : c.shown_in_order) {
      const std::size_t at = shown.find(part, from);
      EXPECT_NE(at, std::string::npos)
          << ::testing::PrintToString(part) << " in " << ::testing::PrintToString(shown);
      // A missing part leaves `from` where it was, so the parts after it are still checked in
      // order.
      from = at == std::string::npos ? from : at + part.size();
    }
  }
}

TEST(TextInput, EndOfInputIsAnError) {
  // "\x04" is Ctrl+D, end of file for a terminal in canonical mode.
  TerminalSession session({.steps = {{"Name: ", "\x04"}}});
  const auto answer = ask_text("Name");
  session.finish();
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().message(), "Input ended before an answer was given");
}

TEST(TextInput, LineTypedAheadInRawModeIsTakenAndShown) {
  // Keys typed while the terminal was raw (answering a position query) are nowhere on the screen
  // yet; the question shows them as if typed there.
  TerminalSession session({.steps = {{"\x1b[6n", "nvinit\r\x1b[B"}}});
  // No answer is configured, so the query stays unanswered while "nvinit", Enter and the down
  // arrow arrive in raw mode.
  EXPECT_EQ(terminal::cursor_position(), std::nullopt);
  const auto answer = ask_text("Search file");
  const auto key = terminal::read_key();
  const std::string shown = session.finish();
  ASSERT_TRUE(answer.has_value()) << answer.error().message();
  EXPECT_EQ(*answer, "nvinit");
  EXPECT_NE(shown.find("Search file: nvinit\r\n"), std::string::npos) << shown;
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(*key, terminal::Key::down);  // typed after the line, still waiting for its reader
}

// Raw mode is entered twice, nested: leaving the inner one must keep the terminal raw and only the
// outer one restores it.
TEST(RawMode, KeepsSignalsAndRestoresTheModeWhenTheLastOneEnds) {
  TerminalSession session({});
  const termios before = session.mode();
  termios inside{};
  termios nested_gone{};
  {
    auto outer = terminal::RawMode::enter();
    ASSERT_TRUE(outer.has_value());
    {
      auto inner = terminal::RawMode::enter();
      ASSERT_TRUE(inner.has_value());
      inside = session.mode();
    }
    nested_gone = session.mode();
  }
  const termios after = session.mode();
  session.finish();
  // ICANON, ECHO and IEXTEN off give byte-at-a-time input without echo; ISIG stays on, so Ctrl+C
  // is still a signal.
  EXPECT_EQ(inside.c_lflag & (ICANON | ECHO | IEXTEN), 0u);
  EXPECT_NE(inside.c_lflag & ISIG, 0u);
  // Without IXON and ICRNL, Ctrl+S, Ctrl+Q and CR arrive as bytes, CR not turned into LF; VMIN 1
  // makes a read return after one byte.
  EXPECT_EQ(inside.c_iflag & (IXON | ICRNL), 0u);
  EXPECT_EQ(inside.c_cc[VMIN], 1);
  EXPECT_EQ(nested_gone.c_lflag, inside.c_lflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST(CursorPosition, AnswerIsReadAndKeysTypedMeanwhileAreKept) {
  // On seeing the query the reader types the step's "\r" before the 7;3 answer, so
  // cursor_position() must keep that key for read_key().
  TerminalSession session({.steps = {{"\x1b[6n", "\r"}}, .positions = {{7, 3}}});
  const auto position = terminal::cursor_position();
  const auto key = terminal::read_key();
  session.finish();
  EXPECT_EQ(position, (terminal::Position{7, 3}));
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(*key, terminal::Key::enter);
}

TEST(ScreenArea, ClearGoesBackToTheStartAndClearsBelowIt) {
  struct Case {
    const char* name;
    terminal::ScreenArea::Anchor anchor;
    bool reanchor;
    std::vector<terminal::Position> positions;
    std::string clear;
  };
  using Anchor = terminal::ScreenArea::Anchor;
  const Case cases[] = {
      {"relative: moves up as many rows as were written",
       Anchor::relative,
       false,
       {},
       "\r\x1b[5A\x1b[J"},
      {"queried: back to the reported position",
       Anchor::queried,
       false,
       {{10, 1}},
       "\x1b[10;1H\x1b[J"},
      {"queried, screen scrolled: start moved up with it",
       Anchor::queried,
       true,
       {{20, 1}, {24, 1}},
       "\x1b[19;1H\x1b[J"},
      {"queried but never answered: relative", Anchor::queried, true, {}, "\r\x1b[5A\x1b[J"},
      {"queried in mid-line: back to that column",
       Anchor::queried,
       false,
       {{4, 9}},
       "\x1b[4;9H\x1b[J"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalSession session({.positions = c.positions});
    {
      terminal::ScreenArea area(c.anchor);
      terminal::write("one\ntwo\nthree\nfour\nfive\n");
      if (c.reanchor) {
        area.reanchor();
      }
      area.clear();
    }
    const std::string shown = session.finish();
    EXPECT_NE(shown.find("five\r\n"), std::string::npos);
    EXPECT_TRUE(shown.ends_with(c.clear)) << ::testing::PrintToString(shown);
  }
}

// The inner area starts after the three newlines the outer one wrote, hence 3; each clear goes up
// only the rows its own area wrote, one and then three.
TEST(ScreenArea, InnerAreaClearsOnlyItsOwnPart) {
  TerminalSession session({});
  int rows_above = -1;
  {
    terminal::ScreenArea outer;
    terminal::write("\nActions: x\n\n");
    {
      terminal::ScreenArea inner;
      rows_above = inner.rows_above();
      terminal::write("list\nitem");
      inner.clear();
    }
    outer.clear();
  }
  const std::string shown = session.finish();
  EXPECT_EQ(rows_above, 3);
  EXPECT_TRUE(shown.ends_with("item\r\x1b[1A\x1b[J\r\x1b[3A\x1b[J")) << shown;
}

TEST(SelectionList, ArrowsMoveAndEnterChooses) {
  struct Case {
    const char* name;
    std::string keys;
    std::size_t highlighted;
    std::size_t chosen;
  };
  const Case cases[] = {
      {"enter at once", "\r", 0, 0},
      {"down", "\x1b[B\r", 0, 1},
      {"down twice in application mode, LF as enter", "\x1bOB\x1bOB\n", 0, 2},
      {"up from the first wraps to the last", "\x1b[A\r", 0, 2},
      {"down from the last wraps to the first", "\x1b[B\r", 2, 0},
      {"other keys do nothing", "x\x1b[C\xc3\xa9\x1b[B\r", 0, 1},
      {"starts at the given item", "\r", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalSession session({.steps = {{"Pick one:", c.keys}}});
    const termios before = session.mode();
    const auto chosen = select_item("Pick one", {"alpha", "beta", "gamma"}, c.highlighted);
    const termios after = session.mode();
    const std::string shown = session.finish();
    ASSERT_TRUE(chosen.has_value()) << chosen.error().message();
    EXPECT_EQ(*chosen, c.chosen);
    // The same local modes before and after show raw mode was left.
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    // The list is gone again and the cursor visible.
    EXPECT_TRUE(shown.ends_with("\r\x1b[3A\x1b[J\x1b[?25h")) << ::testing::PrintToString(shown);
  }
}

TEST(SelectionList, DrawsPromptLineThenItemsWithTheHighlight) {
  // The first step waits for an unhighlighted ".gitconfig", the second for it highlighted, so each
  // key follows a full drawing.
  TerminalSession session({.steps = {{"  .gitconfig", "\x1b[B"}, {"> .gitconfig", "\r"}}});
  const auto chosen =
      select_item("Select a file\n-------------\n", {".bashrc", ".gitconfig", ".vimrc"});
  const std::string shown = session.finish();
  ASSERT_TRUE(chosen.has_value());
  // "\x1b[?25l" hides the cursor while the list is shown.
  EXPECT_NE(shown.find("\x1b[?25l"), std::string::npos);
  EXPECT_NE(
      shown.find("Select a file\r\n-------------\r\n:\r\n> .bashrc\r\n  .gitconfig\r\n  .vimrc"),
      std::string::npos)
      << shown;
  EXPECT_NE(
      shown.find("Select a file\r\n-------------\r\n:\r\n  .bashrc\r\n> .gitconfig\r\n  .vimrc"),
      std::string::npos)
      << shown;
}

TEST(SelectionList, EscCancels) {
  // A lone ESC byte, typed once the list is on screen.
  TerminalSession session({.steps = {{"  b", "\x1b"}}});
  const auto chosen = select_item("Pick", {"a", "b"});
  const std::string shown = session.finish();
  ASSERT_FALSE(chosen.has_value());
  EXPECT_TRUE(chosen.error().is_cancelled());
  EXPECT_TRUE(shown.ends_with("\x1b[J\x1b[?25h"));
}

TEST(SelectionList, ShowsAWindowOfItemsWhenTheScreenIsTooShort) {
  std::vector<std::string> items;
  for (int i = 0; i < 10; ++i) {
    items.push_back("item" + std::to_string(i));
  }
  // Six rows: the prompt line and five items. Down six times shows items 2 to 6.
  TerminalSession session(
      {.rows = 6,
       .steps = {{"  item4", "\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B"}, {"> item6", "\r"}}});
  // Six rows less one header row leave room for five items, item0 to item4. After six downs
  // current is 6, at least top 0 plus 5, so top becomes 6 + 1 - 5 = 2.
  const auto chosen = select_item("Pick", items);
  const std::string shown = session.finish();
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, 6u);
  // One drawing is the text from `at` up to the next "\r\x1b[", where the clear before the
  // following drawing begins.
  const auto drawing = [&shown](std::size_t at) {
    return shown.substr(at, shown.find("\r\x1b[", at) - at);
  };
  EXPECT_EQ(drawing(shown.find("Pick:")),
            "Pick:\r\n> item0\r\n  item1\r\n  item2\r\n  item3\r\n  item4");
  EXPECT_EQ(drawing(shown.rfind("Pick:")),
            "Pick:\r\n  item2\r\n  item3\r\n  item4\r\n  item5\r\n> item6");
}

TEST(SelectionList, LongItemsAreCutKeepingTheirEnd) {
  const std::string long_item = std::string(30, 'a') + "/" + std::string(30, 'b') + "/end.txt";
  // The step waits until the item's end is drawn before pressing Enter.
  TerminalSession session({.columns = 40, .steps = {{"end.txt", "\r"}}});
  const auto chosen = select_item("Pick", {long_item});
  const std::string shown = session.finish();
  ASSERT_TRUE(chosen.has_value());
  // 37 columns for the item: "..." and its last 34 characters.
  EXPECT_NE(shown.find("> ..." + long_item.substr(long_item.size() - 34) + "\r"), std::string::npos)
      << shown;
}

TEST(GraphicalDisplay, DisplayElseWaylandWhenSetToValidUtf8) {
  struct Case {
    const char* name;
    std::optional<std::string> display;
    std::optional<std::string> wayland;
    bool expected;
  };
  // A DISPLAY that is not valid UTF-8 counts as unset, so WAYLAND_DISPLAY decides; an empty one
  // counts as set.
  const Case cases[] = {
      {"neither", std::nullopt, std::nullopt, false},
      {"display", ":0", std::nullopt, true},
      {"empty display counts", "", std::nullopt, true},
      {"wayland only", std::nullopt, "wayland-0", true},
      {"display not UTF-8, no wayland", "\xff", std::nullopt, false},
      {"display not UTF-8, wayland", "\xff", "wayland-0", true},
      {"wayland not UTF-8", std::nullopt, "\xfe", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each ScopedEnv sets the variable for this iteration, or with nullopt leaves it unset.
    const ScopedEnv display("DISPLAY", c.display);
    const ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
    EXPECT_EQ(has_graphical_display(), c.expected);
  }
}

// Fake dialog programs in a directory of their own, put alone on PATH for the fake's lifetime:
// each prints `out`, ends with `status` and records the arguments it was called with.
class FakeDialogs {
 public:
  // PATH is replaced by `bin` alone, so no real dialog program can be found; each case needs its
  // own `bin`, or scripts from an earlier case would still answer.
  FakeDialogs(const std::filesystem::path& bin, const std::vector<std::string>& programs,
              const std::string& out, int status)
      : bin_(bin), path_("PATH", bin.string()) {
    std::filesystem::create_directories(bin);
    for (const auto& program : programs) {
      std::ofstream script(bin / program);
      // Each argument is written with a NUL after it, so spaces and newlines in arguments survive;
      // `out` goes inside single quotes and is printed without an added newline.
      script << "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > '" << args_file().string() << "'\n"
             << "printf '%s' '" << out << "'\nexit " << status << "\n";
      // The script is closed, and so written out, before it is made executable.
      script.close();
      ::chmod((bin / program).c_str(), 0755);
    }
  }

  // The program's name and arguments of the last call.
  std::vector<std::string> argv() const {
    // A missing file, when no program ran, gives no arguments at all.
    std::ifstream recorded(args_file());
    std::vector<std::string> argv;
    for (std::string arg; std::getline(recorded, arg, '\0');) {
      // The first record is $0, the full path of the script, cut to its file name so it compares
      // equal to "zenity" or "kdialog".
      argv.push_back(argv.empty() ? std::filesystem::path(arg).filename().string() : arg);
    }
    return argv;
  }

 private:
  std::filesystem::path args_file() const { return bin_ / "args"; }

  std::filesystem::path bin_;
  ScopedEnv path_;
};

TEST(FileDialog, RunsZenityElseKdialogAndMapsTheirEndings) {
  struct Case {
    const char* name;
    std::vector<std::string> programs;  // fake dialogs on PATH; the first one answers
    std::string out;
    int status;
    std::vector<std::string> argv;
    std::optional<std::string> chosen;
    std::string error;  // "cancelled" for Error::cancelled()
  };
  test::Sandbox box;
  const std::string dir = box.home().string();
  // zenity's directory argument ends in "/" because the code appends an empty path element to
  // `directory`.
  const Case cases[] = {
      {"zenity chosen",
       {"zenity", "kdialog"},
       "/h/my file.txt\n",
       0,
       {"zenity", "--file-selection", "--filename=" + dir + "/"},
       "/h/my file.txt",
       ""},
      {"kdialog when there is no zenity",
       {"kdialog"},
       "/h/a\n",
       0,
       {"kdialog", "--getopenfilename", dir},
       "/h/a",
       ""},
      {"dismissed", {"zenity"}, "", 1, {}, std::nullopt, "cancelled"},
      {"nothing chosen", {"kdialog"}, "", 0, {}, std::nullopt, "cancelled"},
      {"dialog failed", {"zenity"}, "", 5, {}, std::nullopt, "The file dialog zenity failed"},
      {"no dialog program",
       {},
       "",
       0,
       {},
       std::nullopt,
       "No file dialog program found (zenity or kdialog)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's index in the array names its own bin directory.
    const FakeDialogs fakes(box.root() / ("bin-" + std::to_string(&c - cases)), c.programs, c.out,
                            c.status);
    EXPECT_EQ(file_dialog_available(), !c.programs.empty());
    const auto chosen = choose_file_in_dialog(box.home());
    if (c.chosen) {
      ASSERT_TRUE(chosen.has_value()) << chosen.error().message();
      EXPECT_EQ(*chosen, *c.chosen);
      EXPECT_EQ(fakes.argv(), c.argv);
    } else {
      ASSERT_FALSE(chosen.has_value());
      if (c.error == "cancelled") {
        EXPECT_TRUE(chosen.error().is_cancelled());
      } else {
        EXPECT_EQ(chosen.error().message(), c.error);
      }
    }
  }
}

TEST(FileDialog, SeveralFilesComeOnePerLine) {
  struct Case {
    const char* name;
    std::string program;
    std::string out;
    int status;
    std::vector<std::string> argv;
    std::vector<std::string> chosen;  // none: cancelled
  };
  test::Sandbox box;
  const std::string dir = box.home().string();
  // Only newlines separate paths, so the space and "|" stay; the final newline is dropped before
  // splitting.
  const Case cases[] = {
      {"zenity",
       "zenity",
       "/h/a b\n/h/c|d\n",
       0,
       {"zenity", "--file-selection", "--filename=" + dir + "/", "--multiple", "--separator=\n"},
       {"/h/a b", "/h/c|d"}},
      {"kdialog",
       "kdialog",
       "/h/a\n/h/b\n",
       0,
       {"kdialog", "--getopenfilename", dir, "--multiple", "--separate-output"},
       {"/h/a", "/h/b"}},
      {"one file", "zenity", "/h/a", 0, {}, {"/h/a"}},
      {"dismissed", "kdialog", "", 1, {}, {}},
      {"nothing chosen", "zenity", "\n", 0, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FakeDialogs fakes(box.root() / ("bin-" + std::to_string(&c - cases)), {c.program}, c.out,
                            c.status);
    const auto chosen = choose_files_in_dialog(box.home());
    if (c.chosen.empty()) {
      ASSERT_FALSE(chosen.has_value());
      EXPECT_TRUE(chosen.error().is_cancelled());
      continue;
    }
    ASSERT_TRUE(chosen.has_value()) << chosen.error().message();
    EXPECT_EQ(*chosen, c.chosen);
    // Cases with no expected arguments check only the chosen paths.
    if (!c.argv.empty()) {
      EXPECT_EQ(fakes.argv(), c.argv);
    }
  }
}

}  // namespace
}  // namespace kestl::ui
