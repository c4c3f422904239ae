#pragma once

#include <cstddef>
#include <string>
#include <variant>

#include "ui/paint.hpp"
#include "ui/tense.hpp"

// The closing line of each link command, counting what it did or, in a dry run, would do.
namespace kestl::ui {

// The kinds of closing summary line, one per link command.
struct Links {  // apply
  std::size_t created = 0;
  std::size_t updated = 0;
  std::size_t removed = 0;
  std::size_t up_to_date = 0;
};
struct Check {  // apply --check
  std::size_t checked = 0;
  std::size_t issues = 0;
};
struct Deleted {  // del
  std::size_t count = 0;
  std::size_t skipped = 0;
};
struct Restored {  // restore
  std::size_t count = 0;
  std::size_t skipped = 0;
};
struct Unlinked {  // unlink
  std::size_t count = 0;
  std::size_t skipped = 0;
};
struct Added {  // add
  std::size_t count = 0;
  std::size_t skipped = 0;
};
struct Moved {  // mv
  std::size_t count = 0;
  std::size_t skipped = 0;
};

using Summary = std::variant<Links, Check, Deleted, Restored, Unlinked, Added, Moved>;

// The mark that opens a closing line in the would tense: "[dry-run] ", cyan with `colour`;
// nothing in the done tense.
std::string tense_mark(Tense tense, bool colour);

// The summary line with its newline, or nothing when `quiet`. In the would tense every kind but
// Check carries tense_mark after the symbol.
std::string render_summary(const Summary& summary, Tense tense, bool quiet, const Appearance& look);
// Writes render_summary with the current appearance to standard output.
void print_summary(const Summary& summary, Tense tense, bool quiet);

}  // namespace kestl::ui
