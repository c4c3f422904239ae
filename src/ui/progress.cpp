#include "ui/progress.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>

#include "util/env.hpp"
#include "util/text.hpp"

namespace kestl::ui {
namespace {

using Clock = DrawPacer::Clock;

// Quick work never shows the line; long work shows it soon enough to tell that it goes on.
constexpr auto k_default_delay = std::chrono::milliseconds(300);
// Fifteen redraws a second read as smooth and cost nothing next to the work.
constexpr auto k_redraw_interval = std::chrono::milliseconds(1000 / 15);
constexpr int k_default_columns = 80;
constexpr std::string_view k_erase = "\r\x1b[K";
constexpr std::string_view k_cut_mark = "…";

bool g_allowed = true;
Progress* g_current = nullptr;  // the indicator that owns the line
bool g_line_drawn = false;

// Straight to the file descriptor: standard error is unbuffered, and print's writers call
// erase_progress_line themselves.
void write_to_stderr(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;  // a terminal that cannot be written to has no use for the line
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

int stderr_columns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  return k_default_columns;
}

bool stderr_is_usable_terminal() {
  if (::isatty(STDERR_FILENO) != 1) {
    return false;
  }
  const std::optional<std::string> term = env::get("TERM");
  return term != "dumb";
}

// KESTL_PROGRESS_DELAY in milliseconds, when it is a whole number; otherwise the default.
Clock::duration delay() {
  const std::optional<std::string> text = env::get("KESTL_PROGRESS_DELAY");
  if (!text) {
    return k_default_delay;
  }
  unsigned milliseconds = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, milliseconds);
  if (error != std::errc() || stop != end || text->empty()) {
    return k_default_delay;
  }
  return std::chrono::milliseconds(milliseconds);
}

// The item's code points with control characters as '?', as the cells they take.
std::vector<std::string> item_cells(std::string_view item) {
  std::vector<std::string> cells;
  const std::string shown = text::to_utf8_lossy(item);
  for (std::size_t pos = 0; pos < shown.size();) {
    const std::size_t size = text::decode_utf8(shown, pos).value_or(text::CodePoint{0, 1}).size;
    const unsigned char first = static_cast<unsigned char>(shown[pos]);
    cells.push_back(first < 0x20 || first == 0x7f ? "?" : shown.substr(pos, size));
    pos += size;
  }
  return cells;
}

}  // namespace

void allow_progress(bool allowed) {
  g_allowed = allowed;
}

void erase_progress_line() {
  if (g_line_drawn) {
    write_to_stderr(k_erase);
    g_line_drawn = false;
  }
}

std::string progress_line(std::string_view action, std::size_t done, std::size_t total,
                          std::string_view item, int columns) {
  std::string line(action);
  line += ' ' + std::to_string(done) + '/' + std::to_string(total);
  const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
  if (line.size() >= room) {
    line.resize(room);
    return line;
  }
  const std::vector<std::string> cells = item_cells(item);
  const std::size_t left = room - line.size() - 1;  // after the separating space
  if (cells.empty() || left < 2) {
    return line;
  }
  line += ' ';
  std::size_t first = 0;
  if (cells.size() > left) {
    line += k_cut_mark;
    first = cells.size() - (left - 1);
  }
  for (std::size_t i = first; i < cells.size(); ++i) {
    line += cells[i];
  }
  return line;
}

Progress::Progress(std::string_view action, std::size_t total)
    : action_(action),
      total_(total),
      enabled_(g_allowed && stderr_is_usable_terminal()),
      pacer_(Clock::now(), enabled_ ? delay() : k_default_delay, k_redraw_interval),
      outer_(g_current) {
  if (enabled_) {
    erase_progress_line();
    g_current = this;
  }
}

Progress::~Progress() {
  if (enabled_) {
    erase_progress_line();
    g_current = outer_;
  }
}

void Progress::draw_if_due(std::string_view item) {
  if (g_current != this || !pacer_.due(Clock::now())) {
    return;
  }
  const std::string line = progress_line(action_, done_, total_, item, stderr_columns());
  // Drawn over the old line, then the rest of that cleared: no blank moment between the two.
  write_to_stderr("\r" + line + "\x1b[K");
  g_line_drawn = true;
}

}  // namespace kestl::ui
