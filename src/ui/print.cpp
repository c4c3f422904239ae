#include "ui/print.hpp"

#include <cerrno>
#include <cstdio>
#include <string>

#include "ui/paint.hpp"
#include "ui/progress.hpp"

namespace kestl::ui {
namespace {

void write_to(std::FILE* stream, std::string_view bytes) {
  erase_progress_line();
  // A failing write (a closed pipe, a full disk) has nowhere to be reported; the
  // stream's error flag stays set.
  if (!bytes.empty()) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
  }
  std::fflush(stream);
}

std::string line(std::string_view SymbolSet::*slot, int code, std::string_view message) {
  const Appearance look = current_appearance();
  std::string out = paint(look.symbols.*slot, code, look.colour);
  out += message;
  out += '\n';
  return out;
}

}  // namespace

void print_success(std::string_view message) {
  write_out(line(&SymbolSet::ok, k_green, message));
}

void print_warning(std::string_view message) {
  write_out(line(&SymbolSet::warn, k_yellow, message));
}

void print_warning_to_stderr(std::string_view message) {
  write_err(line(&SymbolSet::warn, k_yellow, message));
}

void print_info(std::string_view message) {
  write_out(line(&SymbolSet::info, k_cyan, message));
}

void print_error(std::string_view message) {
  write_err(line(&SymbolSet::error, k_red, message));
}

std::string report_line(std::string_view label, std::string_view text) {
  return "  " + result_line(label, text);
}

std::string result_line(std::string_view label, std::string_view text) {
  std::string out(label);
  out += ' ';
  out += text;
  out += '\n';
  return out;
}

void write_out(std::string_view bytes) {
  write_to(stdout, bytes);
}

Result<void> write_out_checked(std::string_view bytes) {
  std::clearerr(stdout);
  errno = 0;
  write_to(stdout, bytes);
  if (std::ferror(stdout) != 0) {
    // stdio sets errno on a failed write; EIO stands in should it not have.
    return Error::from_errno(errno != 0 ? errno : EIO);
  }
  return {};
}

void write_err(std::string_view bytes) {
  write_to(stderr, bytes);
}

}  // namespace kestl::ui
