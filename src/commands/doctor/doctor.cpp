/*
 * Runs every doctor check in table order against one Workspace and prints one line per check. It
 * then sums the failed checks and their issues into a closing verdict.
 */
#include <cstddef>
#include <string>

#include "commands/doctor/checks.hpp"
#include "commands/handlers.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"
#include "ui/table.hpp"
#include "util/text.hpp"

namespace kestl::commands {
namespace {

// Wide enough for every check's title and a space.
constexpr std::size_t k_title_width = 12;

// Builds the blank symbol, the title padded to 12 columns, and OK or FAIL. It then appends the
// detail in parentheses and the hint after an arrow, for example "Git FAIL (3 pending changes) →
// kestl git status".
std::string check_line(const doctor::CheckResult& result, const ui::Appearance& look) {
  std::string line =
      std::string(look.symbols.blank) + ui::pad_to_width(result.title, k_title_width) + " " +
      (result.failed ? ui::paint(std::string(look.symbols.error) + "FAIL", ui::k_red, look.colour)
                     : ui::paint("OK", ui::k_green, look.colour));
  if (result.detail) {
    line += " (" + *result.detail + ")";
  }
  if (result.hint) {
    line += " \u2192 " + *result.hint;
  }
  return line + "\n";
}

}  // namespace

Result<void> run_doctor(const repo::Repo& repo, const DoctorCommand&) {
  ui::write_out("Checking environment...\n\n");
  std::size_t failed = 0;
  std::size_t issues = 0;
  // A single Workspace is built here and handed to each check in turn.
  link::Workspace workspace(repo);
  for (const doctor::DoctorCheck& check : doctor::doctor_checks()) {
    doctor::CheckResult result = check.run(workspace);
    // The checks return results without a title, so the name comes from the table entry.
    result.title = check.title;
    failed += result.failed ? 1 : 0;
    issues += result.issues;
    ui::write_out(check_line(result, ui::current_appearance()));
  }
  ui::write_out("\n");
  if (failed == 0) {
    ui::print_success("All checks passed");
  } else {
    // One failed check can report several issues, so the two counts are shown separately.
    ui::print_info(std::to_string(failed) + " check" + text::plural(failed) + " failed, " +
                   std::to_string(issues) + " issue" + text::plural(issues) + " found");
  }
  return {};
}

}  // namespace kestl::commands
