#pragma once

#include <string>

// The exact decorations kestl prints, for tests that compare its output byte for byte.
namespace kestl::test {

// The line symbols kestl prints under the sandbox's UTF-8 locale, without colour.
inline const std::string k_ok = "\u2714 ";
inline const std::string k_error = "\u2716 ";
inline const std::string k_warn = "\u26A0 ";
inline const std::string k_info = "\u2139 ";

// The text as the styling facility writes it when colour is forced on.
inline std::string sgr(const std::string& text, int code) {
  return "\x1b[" + std::to_string(code) + "m" + text + "\x1b[0m";
}

}  // namespace kestl::test
