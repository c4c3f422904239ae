/*
 * Renders and prints the one-line closing summary of each link command from a Summary variant.
 * render_summary visits the variant with one lambda per kind. Each lambda chooses an ok line when
 * nothing changed, and otherwise an info line with counts, or a warn line for Check issues.
 * LineMaker puts the painted symbol before the text and the newline after it. The dry-run mark
 * from tense_mark is built once and put in front of every kind's text except Check's.
 */
#include "ui/summary.hpp"

#include <string_view>

#include "ui/print.hpp"
#include "util/overloaded.hpp"
#include "util/text.hpp"

namespace kestl::ui {
namespace {

// Builds one line: the painted symbol, the text and the newline.
class LineMaker {
 public:
  // Keeps a reference, so the Appearance must outlive the LineMaker; render_summary builds one
  // from its own argument for a single call.
  explicit LineMaker(const Appearance& look) : look_(look) {}

  std::string ok(const std::string& text) const { return make(look_.symbols.ok, k_green, text); }
  std::string warn(const std::string& text) const {
    return make(look_.symbols.warn, k_yellow, text);
  }
  std::string info(const std::string& text) const { return make(look_.symbols.info, k_cyan, text); }

 private:
  std::string make(std::string_view symbol, int code, const std::string& text) const {
    // Only the symbol is painted. The text follows unpainted, though it may already begin with a
    // painted dry-run mark, so the colour codes end before the counts.
    return paint(symbol, code, look_.colour) + text + "\n";
  }

  const Appearance& look_;
};

// The line of the kinds that count files.
std::string files_line(const LineMaker& line, const std::string& prefix, std::size_t count,
                       std::size_t skipped, std::string_view verb) {
  // A zero count gives the ok line with the skipped number. A nonzero count names only the count
  // and the verb, so Added{1, 4} prints "1 file added" and its 4 skipped are not shown.
  if (count == 0) {
    return line.ok(prefix + "Nothing to do (" + std::to_string(skipped) + " skipped)");
  }
  return line.info(prefix + std::to_string(count) + " file" + text::plural(count) + " " +
                   std::string(verb));
}

}  // namespace

std::string tense_mark(Tense tense, bool colour) {
  return tense == Tense::would ? paint("[dry-run] ", k_cyan, colour) : "";
}

std::string render_summary(const Summary& summary, Tense tense, bool quiet,
                           const Appearance& look) {
  // Returns before the appearance or the prefix is used, so a quiet run writes nothing, not even a
  // newline.
  if (quiet) {
    return {};
  }
  const LineMaker line(look);
  const std::string prefix = tense_mark(tense, look.colour);
  return std::visit(
      Overloaded{
          [&](const Links& s) {
            // Up-to-date links do not count as changes: Links{0, 0, 0, 12} reads "Nothing to do
            // (12 already up to date)".
            if (s.created + s.updated + s.removed == 0) {
              return line.ok(prefix + "Nothing to do (" + std::to_string(s.up_to_date) +
                             " already up to date)");
            }
            // The plural follows only the created count, so Links{0, 2, 0, 5} prints "0 links
            // created, 2 updated, 0 removed".
            return line.info(prefix + std::to_string(s.created) + " link" +
                             text::plural(s.created) + " created, " + std::to_string(s.updated) +
                             " updated, " + std::to_string(s.removed) + " removed");
          },
          [&](const Check& s) {  // a check changes nothing, so it never says dry-run
            if (s.issues == 0) {
              return line.ok("All managed files are correctly linked (" +
                             std::to_string(s.checked) + " checked)");
            }
            return line.warn(std::to_string(s.issues) + " issue" + text::plural(s.issues) +
                             " found (" + std::to_string(s.checked) + " checked)");
          },
          [&](const Deleted& s) { return files_line(line, prefix, s.count, s.skipped, "delete"); },
          [&](const Restored& s) {
            return files_line(line, prefix, s.count, s.skipped, "restore");
          },
          [&](const Unlinked& s) {
            return files_line(line, prefix, s.count, s.skipped, "unlinked");
          },
          [&](const Added& s) { return files_line(line, prefix, s.count, s.skipped, "added"); },
          [&](const Moved& s) { return files_line(line, prefix, s.count, s.skipped, "moved"); },
      },
      summary);
}

void print_summary(const Summary& summary, Tense tense, bool quiet) {
  write_out(render_summary(summary, tense, quiet, current_appearance()));
}

}  // namespace kestl::ui
