#include "cli/completions.hpp"

namespace kestl::cli {

std::optional<std::string> completion_script(const CommandSpec&, std::string_view) { return std::nullopt; }

Result<void> write_completions(const commands::CompletionsCommand& command) {
  return Error("Unsupported shell: " + command.shell);
}

}  // namespace kestl::cli
