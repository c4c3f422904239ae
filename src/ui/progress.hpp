#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

// The progress line for work over many files, drawn only when it helps and never in the way of
// the command's own output.
namespace kestl::ui {

// Whether this run may show progress at all; the entry point turns it off for --quiet. On by
// default.
void allow_progress(bool allowed);

// Erases the progress line if one is on the screen; everything that writes to the terminal calls
// this first, so a report never lands in the middle of the line. The next step draws it again.
void erase_progress_line();

// When the indicator is drawn: not before `delay` has passed since the start, so quick work
// shows nothing, and then at most once per `interval`, so drawing never slows the work.
class DrawPacer {
 public:
  using Clock = std::chrono::steady_clock;

  DrawPacer(Clock::time_point start, Clock::duration delay, Clock::duration interval)
      : next_(start + delay), interval_(interval) {}

  // Whether a draw is due at `now`; when it is, the next one is due an interval later.
  bool due(Clock::time_point now) {
    if (now < next_) {
      return false;
    }
    next_ = now + interval_;
    return true;
  }

 private:
  Clock::time_point next_;
  Clock::duration interval_;
};

// "{action} {done}/{total} {item}" fitted into `columns` - 1 cells (the last column would make
// some terminals wrap): a long item loses its front, marked by "…", and control characters in it
// show as '?'. Code points count one cell each.
std::string progress_line(std::string_view action, std::size_t done, std::size_t total,
                          std::string_view item, int columns);

// A one-line indicator on standard error for work over many files: "Linking 120/20000 .config/…".
// It appears only when standard error is a terminal, progress is allowed, and the work has gone
// on for a moment (KESTL_PROGRESS_DELAY milliseconds, 300 by default); it is redrawn at most
// fifteen times a second and erased when the value goes, before the command's own output. An
// indicator created while another lives takes the line over until it goes.
class Progress {
 public:
  Progress(std::string_view action, std::size_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // One more item done; `item` is the path it was about, shown when the line is drawn.
  void step(std::string_view item) {
    ++done_;
    if (enabled_) {
      draw_if_due(item);
    }
  }

 private:
  void draw_if_due(std::string_view item);

  std::string action_;
  std::size_t total_;
  std::size_t done_ = 0;
  bool enabled_;  // whether this indicator appears at all
  DrawPacer pacer_;
  Progress* outer_;
};

}  // namespace kestl::ui
