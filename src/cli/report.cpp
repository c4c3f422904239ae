/*
 * Lays out an Error's message and causes as text, and writes that text to standard error, flushed.
 */
#include "cli/report.hpp"

#include <iostream>

namespace kestl::cli {

std::string render_error_report(const Error& error) {
  // Returning before any text is built means a cancelled command leaves standard error untouched.
  if (error.is_cancelled()) {
    return {};
  }
  std::string out = "Error: " + error.message() + "\n";
  const auto& causes = error.causes();
  if (causes.empty()) {
    return out;
  }
  out += "\nCaused by:\n";
  for (std::size_t i = 0; i < causes.size(); ++i) {
    out += "    ";
    if (causes.size() > 1) {
      out += std::to_string(i) + ": ";
    }
    out += causes[i] + "\n";
  }
  return out;
}

void report_error(const Error& error) {
  std::cerr << render_error_report(error) << std::flush;
}

}  // namespace kestl::cli
