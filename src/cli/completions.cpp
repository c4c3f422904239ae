// Shell completion scripts, generated from the command tree.
//
// Every generator walks the words typed before the cursor the same way: it starts at
// the root, steps into a sub-command when the word names one (only while no positional
// has been given at that level), skips the value after an option that takes one, lets
// a multi-valued option (--files) swallow words up to the next one starting with '-',
// and treats everything after "--" as positionals. The state it ends in decides what
// to offer. Everything is keyed on the full command path, because names such as
// `add`, `rm` and `list` exist at several levels.
#include "cli/completions.hpp"

#include <algorithm>
#include <array>
#include <iostream>
#include <string>
#include <vector>

#include "cli/completions_tree.hpp"

namespace kestl::cli {
namespace {

struct Shell {
  std::string_view name;
  std::string (*script)(const std::vector<completion::Node>& nodes);
};

// The one list of shells: `completions` accepts these names and offers them in this order.
constexpr std::array<Shell, 5> k_shells = {{
    {"bash", completion::bash_script},
    {"elvish", completion::elvish_script},
    {"fish", completion::fish_script},
    {"powershell", completion::powershell_script},
    {"zsh", completion::zsh_script},
}};

}  // namespace

std::optional<std::string> completion_script(const CommandSpec& root, std::string_view shell) {
  const auto found = std::find_if(k_shells.begin(), k_shells.end(),
                                  [&](const Shell& candidate) { return candidate.name == shell; });
  if (found == k_shells.end()) {
    return std::nullopt;
  }
  std::vector<std::string_view> names;
  for (const Shell& known : k_shells) {
    names.push_back(known.name);
  }
  return found->script(completion::flatten(root, names));
}

Result<void> write_completions(const commands::CompletionsCommand& command) {
  const std::optional<std::string> script = completion_script(command_tree(), command.shell);
  if (!script) {
    return Error("Unsupported shell: " + command.shell);
  }
  std::cout.write(script->data(), static_cast<std::streamsize>(script->size()));
  std::cout.flush();
  if (!std::cout) {
    std::cout.clear();
    return Error("failed to write completion file");
  }
  return {};
}

}  // namespace kestl::cli
