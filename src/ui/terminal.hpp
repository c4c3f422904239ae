#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

// The terminal underneath the interactive prompts: raw mode, keys, the cursor, and wiping what a
// prompt drew once it is answered.
namespace kestl::ui::terminal {

// A cell on the screen; both numbers one-based, as the terminal reports them.
struct Position {
  int row = 1;
  int column = 1;
  bool operator==(const Position&) const = default;
};

// The screen's size in character cells.
struct Size {
  int rows = 24;
  int columns = 80;
  bool operator==(const Size&) const = default;
};

// Fails with "Standard input is not a terminal" unless it is one.
Result<void> expect_terminal_input();

// The terminal's size from TIOCGWINSZ on standard output, else on standard input; nothing when
// neither is a terminal or the terminal reports zero rows or columns.
std::optional<Size> size();

// Standard input in raw mode for as long as the value lives: no line buffering, no echo, no flow
// control and no CR-to-NL translation, but ISIG stays on, so Ctrl+C still raises SIGINT. Nested
// values share the mode saved by the first; the last one to go restores it.
class RawMode {
 public:
  // Fails when standard input is not a terminal.
  static Result<RawMode> enter();

  RawMode(RawMode&& other) noexcept;
  RawMode& operator=(RawMode&&) = delete;
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  ~RawMode();

 private:
  RawMode() = default;
  bool owner_ = true;
};

// The keys the interactive prompts react to; every other key is `other`.
enum class Key { up, down, enter, cancel, other };

// A key decoded from the front of the input and the number of bytes it took.
struct DecodedKey {
  Key key = Key::other;
  std::size_t length = 0;
  bool operator==(const DecodedKey&) const = default;
};

// The first key in `bytes` (not empty): arrows in normal and application mode, Enter as CR or LF,
// Esc and the Ctrl+C byte as cancel. Nothing when `bytes` is the start of an escape sequence and
// `more_may_follow`; without more input a lone Esc is cancel and a cut-off sequence is `other`.
std::optional<DecodedKey> decode_key(std::string_view bytes, bool more_may_follow);

// Reads one key from standard input, which should be in raw mode; bytes read ahead earlier come
// first. A lone Esc is told from an escape sequence by waiting briefly for more. Fails on a read
// error or at the end of input.
Result<Key> read_key();

// Reads one line from standard input and returns it without its line end (and without a CR before
// it). Bytes read ahead in raw mode come first; on a terminal they are echoed, as the terminal
// would have done, and a CR among them also ends the line. Nothing when input ends before any
// byte; a read error is returned. Reads byte by byte, so nothing after the line is consumed.
Result<std::optional<std::string>> read_line();

// Removes the first cursor position report (ESC "[" row ";" column "R") from `pending` and returns
// it; every other byte stays. Nothing when `pending` holds no complete report.
std::optional<Position> take_cursor_report(std::string& pending);

// Where the cursor is, asked with ESC "[6n" in raw mode and waited for up to half a second.
// Nothing when standard input or output is not a terminal or no answer comes; keys typed in the
// meantime are kept for read_key and read_line.
std::optional<Position> cursor_position();

// A cursor relative to some starting row: how many rows below it, and the column (one-based; one
// past the last column while a line wrap is pending).
struct Offset {
  int rows = 0;
  int column = 1;
  bool operator==(const Offset&) const = default;
};

// Where the cursor ends up when `text` is written at `from` on a screen `columns` wide: printable
// characters (UTF-8 counted as one cell each) wrap at the edge, LF starts a new row, CR returns to
// column one, tabs go to the next multiple of eight, escape sequences take no room.
Offset advance(Offset from, std::string_view text, int columns);

// Writes the bytes to standard output (after anything stdio still buffers), so that the open
// ScreenArea counts the rows they take.
void write(std::string_view bytes);

// Writes ESC "[?25h" (show the cursor) to standard output when it is a terminal.
void show_cursor();
// Writes ESC "[?25l" (hide the cursor) to standard output when it is a terminal.
void hide_cursor();

// A stretch of the screen beginning at the cursor's position when the value is created, which can
// be wiped again. While areas are open, output of write() and input echoed for read_line() are
// counted, so the start can be found again even after the screen scrolled. An area created while
// another is open lies inside it. Does nothing on the screen when standard output is not a
// terminal. After install_interrupt_handler(), Ctrl+C wipes the outermost open area.
class ScreenArea {
 public:
  enum class Anchor {
    relative,  // found again by moving up as many rows as were written since
    queried,   // the terminal is asked for the cursor's position, which clear() moves back to
  };

  // The anchor only matters for the outermost area; inner areas follow it. A terminal that does
  // not answer the query leaves a relative anchor.
  explicit ScreenArea(Anchor anchor = Anchor::relative);
  ~ScreenArea();
  ScreenArea(const ScreenArea&) = delete;
  ScreenArea& operator=(const ScreenArea&) = delete;

  // Rows between the start of the outermost open area and the start of this one.
  int rows_above() const;
  // Asks the terminal again where the cursor is and moves the remembered start up by as many rows
  // as the screen scrolled. Does nothing for a relative anchor.
  void reanchor();
  // Moves the cursor back to where this area started (ESC "[row;columnH" for a queried anchor)
  // and clears from there to the end of the screen (ESC "[J").
  void clear();

 private:
  Offset start_;
};

// Installs, once per process, a SIGINT handler that restores the terminal mode saved by RawMode,
// wipes the outermost open ScreenArea, writes ESC "[?25h" to standard error and ends the process
// with status 130. It stays installed until the process ends.
void install_interrupt_handler();

}  // namespace kestl::ui::terminal
