#pragma once

#include <string>

#include "util/error.hpp"

// How a failed command's error reaches the user: the one place that prints it, with its causes.
namespace kestl::cli {

// The report of a failed command: "Error: {message}", then, when there are causes,
// a blank line, "Caused by:" and one line per cause indented by four spaces,
// numbered from 0 when there are several. Empty for a cancellation.
std::string render_error_report(const Error& error);

// Writes the report to standard error.
void report_error(const Error& error);

}  // namespace kestl::cli
