/*
 * Formats the ACTION/TARGET table and measures text by its visible width. emit_action_table drives
 * both renderers. It dresses each label through display_label, finds the widest dressed label, and
 * hands the header and each row to an emit callback. render_rows collects those pieces into one
 * string, while print_rows batches them into writes of about 64 KiB. visible_width and the padding
 * helpers skip CSI sequences, so painted labels line up with plain ones. The two row shapes are
 * read through overloaded row_count, label_at and target_at.
 */
#include "ui/table.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "ui/print.hpp"
#include "util/text.hpp"

namespace kestl::ui {
namespace {

constexpr char k_esc = '\x1b';

// Ties a label to the SymbolSet member that holds its symbol, so one table serves the unicode and
// ASCII symbol sets alike, and to the label's colour code.
struct KnownLabel {
  std::string_view label;
  std::string_view SymbolSet::*slot;
  int code;
};

// Labels are matched only on whole, case-sensitive text, so "created" and "Linked" get no symbol.
constexpr std::array<KnownLabel, 10> k_known_labels{{
    {"Created", &SymbolSet::ok, k_green},
    {"Updated", &SymbolSet::ok, k_green},
    {"Restored", &SymbolSet::ok, k_green},
    {"Broken", &SymbolSet::error, k_red},
    {"Deleted", &SymbolSet::error, k_red},
    {"Removed", &SymbolSet::error, k_red},
    {"Missing", &SymbolSet::error, k_red},
    {"Unlinked", &SymbolSet::warn, k_yellow},
    {"Conflict", &SymbolSet::warn, k_yellow},
    {"Unexpected", &SymbolSet::warn, k_yellow},
}};

std::string display_label(std::string_view label, const Appearance& look) {
  // A label that already holds an escape byte is used as given, neither painted nor given a
  // symbol.
  if (label.find(k_esc) != std::string_view::npos) {
    return std::string(label);
  }
  // No label under five bytes is in the table or starts with "Would", so short labels skip both
  // checks; with colour on, "Add" comes out wrapped in reset codes.
  if (label.size() < 5) {
    return paint(label, k_reset, look.colour);
  }
  // Would-tense labels stay plain, even with colour on.
  if (label.starts_with("Would")) {
    return std::string(label);
  }
  for (const auto& known : k_known_labels) {
    if (label == known.label) {
      // Reads the symbol through the member pointer; with unicode symbols "Created" becomes "✔
      // Created", painted as one run.
      std::string text(look.symbols.*known.slot);
      text += label;
      return paint(text, known.code, look.colour);
    }
  }
  return paint(label, k_reset, look.colour);
}

}  // namespace

std::string done_label(std::string_view text) {
  std::string label(current_symbols().ok);
  label += text;
  return paint(label, k_green);
}

std::size_t visible_width(std::string_view text) {
  // Most texts hold no escape sequence and need no stripped copy.
  if (text.find(k_esc) == std::string_view::npos) {
    return text::code_points(text);
  }
  // A copy without CSI sequences is built only when an escape is present. An ESC not followed by
  // '[' stays in the copy and counts as one.
  std::string stripped;
  stripped.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == k_esc && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = i + 2;
      // Scans from just after "ESC [" to the first byte in 0x40..0x7E. For ESC [ ESC [ 3 1 m x,
      // that byte is the second '[', so "31mx" stays and the width is 4.
      while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7E)) {
        ++end;
      }
      i = end;  // the final byte, or past the end of an unterminated sequence
      continue;
    }
    stripped += text[i];
  }
  return text::code_points(stripped);
}

void append_padded(std::string& out, std::string_view text, std::size_t width) {
  out += text;
  // The min keeps the subtraction from wrapping when the text is wider than width, so over-wide
  // text is appended whole with no padding.
  out.append(width - std::min(width, visible_width(text)), ' ');
}

std::string pad_to_width(std::string_view text, std::size_t width) {
  std::string out;
  append_padded(out, text, width);
  return out;
}

namespace {

// The two ways rows are held, read alike.
std::size_t row_count(const std::vector<ActionRow>& rows) {
  return rows.size();
}
const std::string& label_at(const std::vector<ActionRow>& rows, std::size_t i) {
  return rows[i].label;
}
const std::string& target_at(const std::vector<ActionRow>& rows, std::size_t i) {
  return rows[i].target;
}
std::size_t row_count(const SameActionRows& rows) {
  return rows.targets.size();
}
const std::string& label_at(const SameActionRows& rows, std::size_t) {
  return rows.label;
}
const std::string& target_at(const SameActionRows& rows, std::size_t i) {
  return rows.targets[i];
}

// Calls `emit` with the table's text, piece by piece in order: a large apply has tens of thousands
// of rows, whose text is better not held whole.
template <class Rows, class Emit>
void emit_action_table(const Rows& rows, bool quiet, const Appearance& look, Emit&& emit) {
  emit("\n");
  const std::size_t count = row_count(rows);
  // The leading newline is emitted before this check, so an empty or quiet table still gives
  // exactly one empty line.
  if (count == 0 || quiet) {
    return;
  }
  // Rows mostly come in runs of one label, which is dressed once per run.
  std::optional<std::string_view> raw;
  std::string dressed;
  // Caches the last dressed label by its content, so display_label runs once per run of equal
  // labels in each of the two passes below. raw views the caller's label, which outlives this
  // call.
  auto dress = [&](const std::string& label) -> const std::string& {
    if (raw != label) {
      raw = label;
      dressed = display_label(label, look);
    }
    return dressed;
  };
  // ACTION sets the floor: with only "Add" as a label, the width is 6 + 3 = 9.
  std::size_t widest = visible_width("ACTION");
  for (std::size_t i = 0; i < count; ++i) {
    widest = std::max(widest, visible_width(dress(label_at(rows, i))));
  }
  // Both columns use this width, so targets are padded too; a "✔ Created" label is 9 wide, which
  // gives 12.
  const std::size_t width = widest + 3;
  std::string line = pad_to_width("ACTION", width) + pad_to_width("TARGET", width) + "\n";
  emit(line);
  for (std::size_t i = 0; i < count; ++i) {
    // One line buffer is reused for every row instead of allocating a new string each time.
    line.clear();
    append_padded(line, dress(label_at(rows, i)), width);
    append_padded(line, target_at(rows, i), width);
    line += '\n';
    emit(line);
  }
  emit("\n");
}

template <class Rows>
std::string render_rows(const Rows& rows, bool quiet, const Appearance& look) {
  std::string out;
  emit_action_table(rows, quiet, look, [&](std::string_view piece) { out += piece; });
  return out;
}

template <class Rows>
void print_rows(const Rows& rows, bool quiet) {
  constexpr std::size_t k_write_size = std::size_t{64} * 1024;
  std::string pending;
  emit_action_table(rows, quiet, current_appearance(), [&](std::string_view piece) {
    pending += piece;
    // Writes out once 64 KiB has gathered, so a table of tens of thousands of rows is never held
    // whole; whatever is left goes out after the table is done.
    if (pending.size() >= k_write_size) {
      write_out(pending);
      pending.clear();
    }
  });
  write_out(pending);
}

}  // namespace

std::string render_action_table(const std::vector<ActionRow>& rows, bool quiet,
                                const Appearance& look) {
  return render_rows(rows, quiet, look);
}

std::string render_action_table(const SameActionRows& rows, bool quiet, const Appearance& look) {
  return render_rows(rows, quiet, look);
}

void print_action_table(const std::vector<ActionRow>& rows, bool quiet) {
  print_rows(rows, quiet);
}

void print_action_table(const SameActionRows& rows, bool quiet) {
  print_rows(rows, quiet);
}

}  // namespace kestl::ui
