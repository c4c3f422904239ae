#include "ui/pager.hpp"

#include <unistd.h>

#include <cstdio>

#include "ui/print.hpp"
#include "util/env.hpp"
#include "util/process.hpp"
#include "util/text.hpp"

namespace kestl::ui {
namespace {

// Whether the pager ran, took all of `text` and exited with status 0.
bool page(std::string_view text, std::vector<std::string> argv) {
  process::Invocation call;
  call.argv = std::move(argv);
  call.input = process::Stdio::capture;
  call.output = process::Stdio::inherit;
  call.errors = process::Stdio::inherit;
  call.stdin_text = std::string(text);
  const auto result = process::run(call);
  return result && !result->input_broken && result->ok();
}

}  // namespace

std::vector<std::string> pager_command(const std::optional<std::string>& pager) {
  if (pager && text::is_valid_utf8(*pager) && !text::trim(*pager).empty()) {
    return text::split_whitespace(*pager);
  }
  return {"less", "-RFX"};
}

void show_in_pager(std::string_view text) {
  if (::isatty(STDOUT_FILENO) != 1) {
    write_out(text);
    return;
  }
  // Whatever is still buffered belongs above the pager's screen.
  std::fflush(stdout);
  std::fflush(stderr);
  if (!page(text, pager_command(env::get("PAGER")))) {
    write_out(text);
  }
}

}  // namespace kestl::ui
