#include "ui/launch.hpp"

#include <cstdio>
#include <optional>
#include <vector>

#include "util/env.hpp"
#include "util/process.hpp"
#include "util/text.hpp"

namespace kestl::ui {
namespace {

// The path as a program argument. A relative path that starts with '-' would be read as an
// option, and not every editor or launcher accepts "--", so it gets a leading "./" instead.
std::string path_argument(const std::filesystem::path& path) {
  std::string text = path.string();
  if (!text.empty() && text.front() == '-') {
    return "./" + text;
  }
  return text;
}

// Output still buffered here belongs before anything the child writes to the terminal.
void flush_our_streams() {
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // namespace

std::string editor_program() {
  if (auto editor = env::get_utf8("EDITOR")) {
    return *std::move(editor);
  }
  if (auto visual = env::get_utf8("VISUAL")) {
    return *std::move(visual);
  }
  return "nano";
}

Result<void> launch_editor(const std::filesystem::path& file) {
  const std::string editor = editor_program();
  flush_our_streams();
  KESTL_TRY_ASSIGN(const process::ProcessResult result,
                   process::run({.argv = {editor, path_argument(file)},
                                 .input = process::Stdio::inherit,
                                 .output = process::Stdio::inherit,
                                 .errors = process::Stdio::inherit}));
  if (!result.ok()) {
    return Error("Editor '" + editor + "' exited with an error");
  }
  return {};
}

Result<void> open_in_file_manager(std::string_view file_manager, const std::filesystem::path& dir) {
  const std::string target = path_argument(dir);
  const std::string configured(text::trim(file_manager));
  if (!configured.empty()) {
    flush_our_streams();
    return with_context(process::spawn_inherited({.argv = {configured, target}}),
                        "Failed to open file manager: " + configured);
  }
  const std::vector<std::vector<std::string>> launchers = {
      {"xdg-open", target},
      {"gio", "open", target},
      {"gnome-open", target},
      {"kde-open", "--", target},
  };
  std::optional<Error> last_error;
  for (const auto& argv : launchers) {
    Result<void> started = process::spawn_detached({.argv = argv});
    if (started) {
      return {};
    }
    last_error = std::move(started).error();
  }
  return std::move(*last_error).wrap("Failed to open file manager");
}

}  // namespace kestl::ui
