#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ui/paint.hpp"

// The ACTION/TARGET table in which the changing commands report what they did, one row per file.
namespace kestl::ui {

// One row of the ACTION/TARGET table: a label such as "Created" or "Would add", and the
// target, usually a HOME-relative path.
struct ActionRow {
  std::string label;
  std::string target;
};

// Rows that all carry one label, as the rows of one batch action do: the label is held once.
struct SameActionRows {
  std::string label;
  std::vector<std::string> targets;
};

// Follows a row's label when what the row replaced went, or would go, to the trash.
inline constexpr std::string_view k_trash_note = " (old moved to trash)";

// A label for a done action the table has no symbol for ("Added", "Updated (old moved to
// trash)"): the ok symbol and the text, painted green together as the table paints "Created".
std::string done_label(std::string_view text);

// The number of code points left after removing CSI sequences (ESC "[" up to and including
// the first byte in 0x40..0x7E). A lone ESC counts as one; a wide character counts as one.
std::size_t visible_width(std::string_view text);
// The text followed by spaces up to `width` visible characters; unchanged when already as wide.
std::string pad_to_width(std::string_view text, std::size_t width);
// pad_to_width appended to `out`, without a string of its own.
void append_padded(std::string& out, std::string_view text, std::size_t width);

// The table's text: always a leading empty line; then, unless `quiet` or no rows, the header,
// one line per row in order, and a closing empty line. Both columns share one width.
std::string render_action_table(const std::vector<ActionRow>& rows, bool quiet,
                                const Appearance& look);
std::string render_action_table(const SameActionRows& rows, bool quiet, const Appearance& look);
// Writes render_action_table with the current appearance to standard output.
void print_action_table(const std::vector<ActionRow>& rows, bool quiet);
void print_action_table(const SameActionRows& rows, bool quiet);

}  // namespace kestl::ui
