// A front end for the picker's interactive tests, built with the tests only:
//   kestl_pick_driver pick [--any] [--title TEXT] [TARGET]
//   kestl_pick_driver confirm PROMPT [--yes]
// Prints "picked: {path}" or "confirmed" on standard output. An error is printed on standard
// error as "error: {message}" and ends the process with its exit status; a cancellation ends it
// with status 130 and prints nothing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pick/pick.hpp"
#include "repo/repo.hpp"
#include "ui/print.hpp"
#include "ui/prompt.hpp"

namespace {

using kestl::Error;
using kestl::Result;

constexpr std::string_view k_default_title = "Select a file\n-------------\n";

Result<std::string> pick(const std::vector<std::string_view>& args) {
  bool any_file = false;
  std::string_view title = k_default_title;
  std::optional<std::string_view> target;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--any") {
      any_file = true;
    } else if (args[i] == "--title" && i + 1 < args.size()) {
      title = args[++i];
    } else {
      target = args[i];
    }
  }
  KESTL_TRY_ASSIGN(const kestl::repo::Repo repo, kestl::repo::open_repo());
  KESTL_TRY_ASSIGN(const std::string path, kestl::pick::pick_file(repo, target, title, any_file));
  return "picked: " + path;
}

Result<std::string> confirm(const std::vector<std::string_view>& args) {
  if (args.empty()) {
    return Error("confirm needs a prompt");
  }
  KESTL_TRY(kestl::ui::ask_confirmation(args[0], args.size() > 1 && args[1] == "--yes"));
  return std::string("confirmed");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> words(argv + 1, argv + argc);
  const std::vector<std::string_view> rest(words.empty() ? words.end() : words.begin() + 1,
                                           words.end());
  Result<std::string> outcome = Error("usage: kestl_pick_driver pick|confirm ...");
  if (!words.empty() && words[0] == "pick") {
    outcome = pick(rest);
  } else if (!words.empty() && words[0] == "confirm") {
    outcome = confirm(rest);
  }
  if (!outcome) {
    if (!outcome.error().is_cancelled()) {
      kestl::ui::write_err("error: " + outcome.error().message() + "\n");
    }
    return outcome.error().exit_status();
  }
  kestl::ui::write_out(*outcome + "\n");
  return 0;
}
