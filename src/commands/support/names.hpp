#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

// The names that rename-like commands take as an argument or, when it is left out, by asking.
namespace kestl::commands {

// A name argument of rename-like commands: the given text trimmed when it is not blank, else the
// answer to "{prompt}: " (asked again after a blank answer, with "Value cannot be empty.").
// Fails as the prompt does when there is no terminal.
Result<std::string> given_or_asked_name(const std::optional<std::string>& given,
                                        std::string_view prompt);

}  // namespace kestl::commands
