#include "ui/terminal.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>

#include "ui/progress.hpp"

namespace kestl::ui::terminal {
namespace {

using Clock = std::chrono::steady_clock;

// A terminal answers a position query within a few milliseconds, even over ssh; one that has
// not answered by then is taken not to answer at all.
constexpr auto k_report_wait = std::chrono::milliseconds(500);
// The bytes of one escape sequence arrive together; a lone Esc has nothing after it this soon.
constexpr int k_escape_wait_ms = 50;

// What the interrupt handler needs. It may only touch these with async-signal-safe calls, so they
// are plain data, and the main flow changes them with SIGINT blocked.
termios g_saved_mode{};
volatile std::sig_atomic_t g_raw_depth = 0;
std::array<char, 64> g_wipe{};  // moves to the outermost area's start and clears below it
volatile std::sig_atomic_t g_wipe_length = 0;

// Bytes taken from standard input before anybody asked for them: keys typed while we waited for
// a cursor report, or the rest of a burst read in raw mode.
std::string g_pending;

// The open screen areas, all measured from the outermost one's starting row.
struct Tracker {
  int open = 0;
  bool screen = false;             // standard output is a terminal
  std::optional<Position> origin;  // where the outermost area starts, for a queried anchor
  Offset cursor;
};
Tracker g_tracker;

// Keeps SIGINT away while the state the handler reads is half updated.
class SigintBlock {
 public:
  SigintBlock() {
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &only, &old_);
  }
  ~SigintBlock() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SigintBlock(const SigintBlock&) = delete;
  SigintBlock& operator=(const SigintBlock&) = delete;

 private:
  sigset_t old_{};
};

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EINTR) {
      return;  // a terminal that went away; nothing useful is left to do with the output
    }
  }
}

int screen_columns() {
  const auto s = size();
  return s ? s->columns : 80;
}

std::string csi(int number, char command) {
  return "\x1b[" + std::to_string(number) + command;
}

// The bytes that take the cursor from where it is to `target` (rows counted from the outermost
// start) and clear the rest of the screen.
std::string wipe_from(const Offset& target) {
  std::string seq;
  if (g_tracker.origin) {
    seq = "\x1b[" + std::to_string(std::max(1, g_tracker.origin->row + target.rows)) + ";" +
          std::to_string(target.column) + "H";
  } else {
    seq = "\r";
    if (const int up = g_tracker.cursor.rows - target.rows; up > 0) {
      seq += csi(up, 'A');
    }
    if (target.column > 1) {
      seq += csi(target.column, 'G');
    }
  }
  return seq + "\x1b[J";
}

// Call with SIGINT blocked.
void update_wipe() {
  g_wipe_length = 0;
  if (g_tracker.open == 0 || !g_tracker.screen) {
    return;
  }
  const std::string seq = wipe_from(Offset{0, g_tracker.origin ? g_tracker.origin->column : 1});
  const std::size_t length = std::min(seq.size(), g_wipe.size());
  std::copy_n(seq.begin(), length, g_wipe.begin());
  g_wipe_length = static_cast<std::sig_atomic_t>(length);
}

// Counts output that has reached the screen, written by us or echoed by the terminal.
void note_shown(std::string_view bytes) {
  if (g_tracker.open == 0) {
    return;
  }
  const SigintBlock block;
  g_tracker.cursor = advance(g_tracker.cursor, bytes, screen_columns());
  update_wipe();
}

// Appends what standard input has to the pending bytes, waiting at most `timeout_ms` (-1: as long
// as it takes). False when nothing came in time.
Result<bool> read_pending(int timeout_ms) {
  pollfd ready{STDIN_FILENO, POLLIN, 0};
  int polled = 0;
  while ((polled = ::poll(&ready, 1, timeout_ms)) < 0 && errno == EINTR) {
  }
  if (polled < 0) {
    return Error::from_errno(errno).wrap("Cannot read from standard input");
  }
  if (polled == 0) {
    return false;
  }
  std::array<char, 256> buffer{};
  ssize_t n = 0;
  while ((n = ::read(STDIN_FILENO, buffer.data(), buffer.size())) < 0 && errno == EINTR) {
  }
  if (n < 0) {
    return Error::from_errno(errno).wrap("Cannot read from standard input");
  }
  if (n == 0) {
    return Error("Standard input ended");
  }
  g_pending.append(buffer.data(), static_cast<std::size_t>(n));
  return true;
}

void on_interrupt(int /*signal*/) {
  if (g_raw_depth > 0) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
  }
  if (g_wipe_length > 0) {
    [[maybe_unused]] const ssize_t n =
        ::write(STDOUT_FILENO, g_wipe.data(), static_cast<std::size_t>(g_wipe_length));
  }
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, "\x1b[?25h", 6);
  ::_exit(130);
}

}  // namespace

Result<void> expect_terminal_input() {
  if (::isatty(STDIN_FILENO) != 1) {
    return Error("Standard input is not a terminal");
  }
  return {};
}

std::optional<Size> size() {
  for (const int fd : {STDOUT_FILENO, STDIN_FILENO}) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      return Size{ws.ws_row, ws.ws_col};
    }
  }
  return std::nullopt;
}

Result<RawMode> RawMode::enter() {
  KESTL_TRY(expect_terminal_input());
  const SigintBlock block;
  if (g_raw_depth == 0) {
    termios mode{};
    if (::tcgetattr(STDIN_FILENO, &mode) != 0) {
      return Error::from_errno(errno).wrap("Cannot read the terminal mode");
    }
    termios raw = mode;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW rather than TCSAFLUSH: keys typed ahead must survive the switch.
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
      return Error::from_errno(errno).wrap("Cannot switch the terminal to raw mode");
    }
    g_saved_mode = mode;
  }
  g_raw_depth = g_raw_depth + 1;
  return RawMode{};
}

RawMode::RawMode(RawMode&& other) noexcept : owner_(other.owner_) {
  other.owner_ = false;
}

RawMode::~RawMode() {
  if (!owner_) {
    return;
  }
  const SigintBlock block;
  g_raw_depth = g_raw_depth - 1;
  if (g_raw_depth == 0) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
  }
}

namespace {

// The CSI ("Esc [") or SS3 ("Esc O") sequence at the start of `bytes`: parameter bytes (CSI only),
// then one final byte. Of these only the bare up and down arrows are keys of their own.
std::optional<DecodedKey> decode_sequence(std::string_view bytes, bool more_may_follow) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::size_t i = 2;
  if (bytes[1] == '[') {
    while (i < bytes.size() && byte(i) >= 0x20 && byte(i) <= 0x3f) {
      ++i;
    }
  }
  if (i == bytes.size()) {
    return more_may_follow ? std::nullopt : std::optional(DecodedKey{Key::other, i});
  }
  if (byte(i) < 0x40 || byte(i) > 0x7e) {
    return DecodedKey{Key::other, i};  // not a sequence after all; the next key starts here
  }
  Key key = Key::other;
  if (i == 2 && bytes[i] == 'A') {
    key = Key::up;
  } else if (i == 2 && bytes[i] == 'B') {
    key = Key::down;
  }
  return DecodedKey{key, i + 1};
}

// A key that starts with Esc: Esc alone or twice, Alt with a key, or a sequence.
std::optional<DecodedKey> decode_escape(std::string_view bytes, bool more_may_follow) {
  if (bytes.size() == 1) {
    return more_may_follow ? std::nullopt : std::optional(DecodedKey{Key::cancel, 1});
  }
  const char kind = bytes[1];
  if (kind == '\x1b') {
    return DecodedKey{Key::cancel, 1};
  }
  if (kind != '[' && kind != 'O') {
    return DecodedKey{Key::other, 2};  // Alt with a key
  }
  return decode_sequence(bytes, more_may_follow);
}

// A key that is no escape: Enter, the Ctrl+C byte, or one character, as long as its UTF-8 lead
// byte says.
DecodedKey decode_plain(std::string_view bytes) {
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (first == '\r' || first == '\n') {
    return DecodedKey{Key::enter, 1};
  }
  if (first == 0x03) {
    return DecodedKey{Key::cancel, 1};
  }
  std::size_t length = 1;
  if (first >= 0xc0) {
    length = first >= 0xf0 ? 4 : first >= 0xe0 ? 3 : 2;
  }
  return DecodedKey{Key::other, std::min(length, bytes.size())};
}

// What was typed ahead in raw mode, up to the end of its first line.
struct PendingLine {
  std::string text;
  bool complete = false;  // whether Enter ended it
};

// Takes the typed-ahead line out of the pending input and echoes it on a terminal: in raw mode,
// Enter arrived as CR and nothing was echoed.
PendingLine take_pending_line(bool tty) {
  const std::size_t end = g_pending.find_first_of("\r\n");
  PendingLine line{g_pending.substr(0, end), end != std::string::npos};
  g_pending.erase(0, line.complete ? end + 1 : end);
  if (tty) {
    write(line.complete ? line.text + "\n" : line.text);
  }
  return line;
}

// Standard input up to a line feed, which is not kept, or its end; a byte at a time, so that
// nothing after the line is taken from a program that reads on. Nothing when it ends at once.
Result<std::optional<std::string>> read_line_bytes() {
  std::string typed;
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return Error::from_errno(errno).wrap("Cannot read from standard input");
    }
    if (n == 0 || c == '\n') {
      return n == 0 && typed.empty() ? std::nullopt : std::optional(typed);
    }
    typed += c;
  }
}

}  // namespace

std::optional<DecodedKey> decode_key(std::string_view bytes, bool more_may_follow) {
  if (bytes[0] == '\x1b') {
    return decode_escape(bytes, more_may_follow);
  }
  return decode_plain(bytes);
}

Result<Key> read_key() {
  for (;;) {
    if (g_pending.empty()) {
      KESTL_TRY(read_pending(-1));
      continue;
    }
    auto decoded = decode_key(g_pending, true);
    if (!decoded) {
      KESTL_TRY_ASSIGN(const bool more, read_pending(k_escape_wait_ms));
      if (more) {
        continue;
      }
      decoded = decode_key(g_pending, false);
    }
    g_pending.erase(0, decoded->length);
    return decoded->key;
  }
}

Result<std::optional<std::string>> read_line() {
  const bool tty = ::isatty(STDIN_FILENO) == 1;
  std::string line;
  if (!g_pending.empty()) {
    PendingLine pending = take_pending_line(tty);
    if (pending.complete) {
      return std::move(pending.text);
    }
    line = std::move(pending.text);
  }
  KESTL_TRY_ASSIGN(std::optional<std::string> typed, read_line_bytes());
  if (!typed && line.empty()) {
    return std::nullopt;
  }
  std::string rest = typed.value_or("");
  if (tty) {
    note_shown(rest + "\n");
  }
  if (!rest.empty() && rest.back() == '\r') {
    rest.pop_back();
  }
  return line + rest;
}

std::optional<Position> take_cursor_report(std::string& pending) {
  const auto number = [&](std::size_t& i) -> std::optional<int> {
    int value = 0;
    const char* begin = pending.data() + i;
    const auto [end, ec] = std::from_chars(begin, pending.data() + pending.size(), value);
    if (ec != std::errc() || end == begin || value < 1) {
      return std::nullopt;
    }
    i += static_cast<std::size_t>(end - begin);
    return value;
  };
  for (std::size_t start = pending.find("\x1b["); start != std::string::npos;
       start = pending.find("\x1b[", start + 1)) {
    std::size_t i = start + 2;
    const auto row = number(i);
    if (!row || i >= pending.size() || pending[i] != ';') {
      continue;
    }
    ++i;
    const auto column = number(i);
    if (!column || i >= pending.size() || pending[i] != 'R') {
      continue;
    }
    pending.erase(start, i + 1 - start);
    return Position{*row, *column};
  }
  return std::nullopt;
}

std::optional<Position> cursor_position() {
  if (::isatty(STDOUT_FILENO) != 1) {
    return std::nullopt;
  }
  auto raw = RawMode::enter();
  if (!raw) {
    return std::nullopt;
  }
  std::fflush(stdout);
  write_all(STDOUT_FILENO, "\x1b[6n");
  const auto deadline = Clock::now() + k_report_wait;
  for (;;) {
    if (auto position = take_cursor_report(g_pending)) {
      return position;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      return std::nullopt;
    }
    const auto got = read_pending(static_cast<int>(left.count()));
    if (!got || !*got) {
      return std::nullopt;
    }
  }
}

Offset advance(Offset from, std::string_view text, int columns) {
  Offset at = from;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0x1b) {
      // CSI: parameters, then one final byte; other escapes are two bytes long.
      if (i + 1 < text.size() && text[i + 1] == '[') {
        i += 2;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) < 0x40 ||
                                   static_cast<unsigned char>(text[i]) > 0x7e)) {
          ++i;
        }
      } else {
        ++i;
      }
    } else if (c == '\n') {
      ++at.rows;
      at.column = 1;
    } else if (c == '\r') {
      at.column = 1;
    } else if (c == '\t') {
      at.column = std::min(columns, ((std::min(at.column, columns) - 1) / 8 + 1) * 8 + 1);
    } else if (c == '\b') {
      at.column = std::max(1, std::min(at.column, columns) - 1);
    } else if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xc0)) {
      // other control characters and UTF-8 continuation bytes take no cell
    } else {
      if (at.column > columns) {
        ++at.rows;
        at.column = 1;
      }
      ++at.column;
    }
  }
  return at;
}

void write(std::string_view bytes) {
  erase_progress_line();
  std::fflush(stdout);
  // Not under SigintBlock: a terminal stopped with Ctrl+S can hold the write, and Ctrl+C must
  // still get through then.
  write_all(STDOUT_FILENO, bytes);
  note_shown(bytes);
}

void show_cursor() {
  if (::isatty(STDOUT_FILENO) == 1) {
    write("\x1b[?25h");
  }
}

void hide_cursor() {
  if (::isatty(STDOUT_FILENO) == 1) {
    write("\x1b[?25l");
  }
}

ScreenArea::ScreenArea(Anchor anchor) {
  if (g_tracker.open == 0) {
    const bool screen = ::isatty(STDOUT_FILENO) == 1;
    // Asked before SIGINT is blocked: the wait for the answer must stay interruptible.
    const auto origin =
        screen && anchor == Anchor::queried ? cursor_position() : std::optional<Position>();
    const SigintBlock block;
    g_tracker = Tracker{0, screen, origin, Offset{0, origin ? origin->column : 1}};
  }
  const SigintBlock block;
  ++g_tracker.open;
  start_ = g_tracker.cursor;
  update_wipe();
}

ScreenArea::~ScreenArea() {
  const SigintBlock block;
  if (--g_tracker.open == 0) {
    g_tracker = Tracker{};
  }
  update_wipe();
}

int ScreenArea::rows_above() const {
  return start_.rows;
}

void ScreenArea::reanchor() {
  if (!g_tracker.origin) {
    return;
  }
  const auto now = cursor_position();
  if (!now) {
    return;
  }
  const SigintBlock block;
  g_tracker.origin->row = now->row - g_tracker.cursor.rows;
  update_wipe();
}

void ScreenArea::clear() {
  std::fflush(stdout);
  if (g_tracker.screen) {
    write_all(STDOUT_FILENO, wipe_from(start_));
  }
  const SigintBlock block;
  g_tracker.cursor = start_;
  update_wipe();
}

void install_interrupt_handler() {
  static bool installed = false;
  if (installed) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  installed = true;
}

}  // namespace kestl::ui::terminal
