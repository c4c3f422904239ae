#pragma once

#include <string>
#include <string_view>

#include "util/result.hpp"

// The single lines of output commands print (success, warning, information, error) and the raw
// writes, so that only ui/ decides how output looks and where it goes.
namespace kestl::ui {

// One line on standard output: the ok symbol in green, then the message.
void print_success(std::string_view message);
// One line on standard output: the warn symbol in yellow, then the message.
void print_warning(std::string_view message);
// One line on standard output: the info symbol in cyan, then the message.
void print_info(std::string_view message);
// print_warning's line on standard error, for warnings that must not mix with a command's
// output (which scripts may read).
void print_warning_to_stderr(std::string_view message);
// One line on standard error: the error symbol in red, then the message. The colour
// decision still follows standard output.
void print_error(std::string_view message);

// "  {label} {text}\n": an indented line that reports one item; the label comes styled.
std::string report_line(std::string_view label, std::string_view text);
// "{label} {text}\n": the line that states a command's outcome; the label comes styled.
std::string result_line(std::string_view label, std::string_view text);

// Writes the bytes to standard output unchanged and flushes, so output stays in order
// with that of child processes sharing the stream.
void write_out(std::string_view bytes);
// write_out, failing with the OS error when the bytes cannot all be written (a full disk, a
// closed pipe): for output that is the command's result rather than a report of it.
Result<void> write_out_checked(std::string_view bytes);
// Writes the bytes to standard error unchanged and flushes.
void write_err(std::string_view bytes);

}  // namespace kestl::ui
