#include "ui/prompt.hpp"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "ui/paint.hpp"
#include "ui/terminal.hpp"
#include "util/env.hpp"
#include "util/process.hpp"
#include "util/text.hpp"

namespace kestl::ui {
namespace {

// One text input, asked again while the answer is empty and `empty_message` says why that is not
// accepted. An empty answer becomes the default first, when there is one.
Result<std::string> ask_line(std::string_view prompt, std::optional<std::string_view> default_value,
                             std::optional<std::string_view> empty_message) {
  KESTL_TRY(terminal::expect_terminal_input());
  std::string question(prompt);
  if (default_value) {
    question += " [" + std::string(*default_value) + "]";
  }
  question += ": ";
  const bool screen = ::isatty(STDOUT_FILENO) == 1;
  terminal::ScreenArea area;
  for (;;) {
    terminal::write(question);
    KESTL_TRY_ASSIGN(const auto line, terminal::read_line());
    if (!line) {
      terminal::write("\n");  // end of input leaves the cursor after the question
      return Error("Input ended before an answer was given");
    }
    const std::string answer = line->empty() && default_value ? std::string(*default_value) : *line;
    if (screen) {
      area.clear();
    } else {
      // The terminal showed what was typed; the output file gets it too, so it reads as asked.
      terminal::write(*line + "\n");
    }
    if (answer.empty() && empty_message) {
      terminal::write("error: " + std::string(*empty_message) + "\n");
      continue;
    }
    if (screen) {
      terminal::write(std::string(prompt) + ": " + answer + "\n");
    }
    return answer;
  }
}

// The item cut to `width` cells, its end kept because that is where paths differ.
std::string fit(const std::string& item, int width) {
  const auto limit = static_cast<std::size_t>(std::max(width, 4));
  if (text::code_points(item) <= limit) {
    return item;
  }
  std::size_t start = item.size();
  for (std::size_t kept = 0; kept < limit - 3 && start > 0;) {
    --start;
    if ((static_cast<unsigned char>(item[start]) & 0xc0) != 0x80) {
      ++kept;
    }
  }
  return "..." + item.substr(start);
}

std::string render_items(const std::vector<std::string>& items, std::size_t highlighted,
                         std::size_t top, std::size_t visible, int columns) {
  std::string out;
  for (std::size_t i = top; i < top + visible; ++i) {
    if (i > top) {
      out += '\n';
    }
    out += i == highlighted ? "> " : "  ";
    // One column stays free, so a line never wraps and each item takes exactly one row.
    out += fit(items[i], columns - 3);
  }
  return out;
}

// The paths chosen in the desktop's open-file dialog, never none: one, or with `several` every
// one the dialog reports on a line of its own.
Result<std::vector<std::string>> run_file_dialog(const std::filesystem::path& directory,
                                                 bool several) {
  process::Invocation call;
  if (env::program_on_path("zenity")) {
    // The trailing separator makes zenity open the directory instead of preselecting it.
    call.argv = {"zenity", "--file-selection", "--filename=" + (directory / "").string()};
    if (several) {
      call.argv.insert(call.argv.end(), {"--multiple", "--separator=\n"});
    }
  } else if (env::program_on_path("kdialog")) {
    call.argv = {"kdialog", "--getopenfilename", directory.string()};
    if (several) {
      call.argv.insert(call.argv.end(), {"--multiple", "--separate-output"});
    }
  } else {
    return Error("No file dialog program found (zenity or kdialog)");
  }
  call.errors = process::Stdio::null;  // toolkit warnings are no business of ours
  KESTL_TRY_ASSIGN(const process::ProcessResult result,
                   with_context(process::run(call), "Cannot start " + call.argv[0]));
  // Both programs end with status 1 when the dialog is cancelled or closed.
  if (result.exit_code == 1) {
    return Error::cancelled();
  }
  if (!result.ok()) {
    return Error(result.describe()).wrap("The file dialog " + call.argv[0] + " failed");
  }
  std::string out = result.out;
  if (!out.empty() && out.back() == '\n') {
    out.pop_back();
  }
  // A single path is taken whole, even one with a line break in its name.
  std::vector<std::string> chosen = several ? text::split(out, '\n') : std::vector{out};
  std::erase(chosen, std::string());
  if (chosen.empty()) {
    return Error::cancelled();
  }
  return chosen;
}

}  // namespace

Result<std::string> ask_text(std::string_view prompt) {
  return ask_line(prompt, std::nullopt, std::nullopt);
}

Result<std::string> ask_text(std::string_view prompt, std::string_view default_value) {
  return ask_line(prompt, default_value, std::nullopt);
}

Result<std::string> ask_required_text(std::string_view prompt, std::string_view message) {
  return ask_line(prompt, std::nullopt, message);
}

Result<std::string> ask_non_blank_text(std::string_view prompt) {
  for (;;) {
    KESTL_TRY_ASSIGN(const std::string answer, ask_text(prompt));
    if (const auto trimmed = text::trim(answer); !trimmed.empty()) {
      return std::string(trimmed);
    }
    terminal::write(paint("Value cannot be empty.", k_yellow) + "\n");
  }
}

Result<std::size_t> select_item(std::string_view prompt, const std::vector<std::string>& items,
                                std::size_t highlighted) {
  if (items.empty()) {
    return Error("There is nothing to choose from");
  }
  KESTL_TRY(terminal::expect_terminal_input());
  if (::isatty(STDOUT_FILENO) != 1) {
    return Error("Standard output is not a terminal");
  }
  // Raw mode keeps Ctrl+C a signal; without the handler it would leave the terminal raw.
  terminal::install_interrupt_handler();
  KESTL_TRY_ASSIGN(const terminal::RawMode raw, terminal::RawMode::enter());
  terminal::ScreenArea area;
  terminal::hide_cursor();
  const auto finish = [&area] {
    area.clear();
    terminal::show_cursor();
  };
  const std::string header = std::string(prompt) + ":\n";
  std::size_t current = std::min(highlighted, items.size() - 1);
  std::size_t top = 0;
  for (;;) {
    const terminal::Size screen = terminal::size().value_or(terminal::Size{});
    const int header_rows = terminal::advance({}, header, screen.columns).rows;
    // Everything drawn since the outermost area began must fit, or its start scrolls away.
    const int room = std::max(1, screen.rows - area.rows_above() - header_rows);
    const std::size_t visible = std::min(items.size(), static_cast<std::size_t>(room));
    if (current < top) {
      top = current;
    } else if (current >= top + visible) {
      top = current + 1 - visible;
    }
    area.clear();
    terminal::write(header + render_items(items, current, top, visible, screen.columns));
    area.reanchor();
    auto key = terminal::read_key();
    if (!key) {
      finish();
      return std::move(key).error();
    }
    switch (*key) {
      case terminal::Key::up:
        current = current == 0 ? items.size() - 1 : current - 1;
        break;
      case terminal::Key::down:
        current = (current + 1) % items.size();
        break;
      case terminal::Key::enter:
        finish();
        return current;
      case terminal::Key::cancel:
        finish();
        return Error::cancelled();
      case terminal::Key::other:
        break;
    }
  }
}

bool has_graphical_display() {
  return env::get_utf8("DISPLAY").has_value() || env::get_utf8("WAYLAND_DISPLAY").has_value();
}

bool file_dialog_available() {
  return env::program_on_path("zenity") || env::program_on_path("kdialog");
}

Result<std::string> choose_file_in_dialog(const std::filesystem::path& directory) {
  KESTL_TRY_ASSIGN(std::vector<std::string> chosen, run_file_dialog(directory, false));
  return std::move(chosen.front());
}

Result<std::vector<std::string>> choose_files_in_dialog(const std::filesystem::path& directory) {
  return run_file_dialog(directory, true);
}

Result<void> ask_confirmation(std::string_view prompt, bool assume_yes) {
  if (assume_yes) {
    return {};
  }
  terminal::write(prompt);
  KESTL_TRY_ASSIGN(const auto line, terminal::read_line());
  if (line) {
    const std::string answer = text::to_upper_ascii(text::trim(*line));
    if (answer == "Y" || answer == "YES") {
      return {};
    }
  }
  return Error("Aborted");
}

Result<std::string> given_or_asked_name(const std::optional<std::string>& given,
                                        std::string_view prompt) {
  if (given) {
    std::string trimmed(text::trim(*given));
    if (!trimmed.empty()) {
      return trimmed;
    }
  }
  return ask_non_blank_text(prompt);
}

}  // namespace kestl::ui
