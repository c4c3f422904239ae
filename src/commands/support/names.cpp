/*
 * Returns the given name trimmed when it is not blank. Otherwise, including for a whitespace-only
 * argument, it asks through the prompt.
 */
#include "commands/support/names.hpp"

#include "ui/prompt.hpp"
#include "util/text.hpp"

namespace kestl::commands {

Result<std::string> given_or_asked_name(const std::optional<std::string>& given,
                                        std::string_view prompt) {
  if (given) {
    std::string trimmed(text::trim(*given));
    if (!trimmed.empty()) {
      return trimmed;
    }
  }
  return ui::ask_non_blank_text(prompt);
}

}  // namespace kestl::commands
