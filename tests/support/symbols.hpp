#pragma once

#include <string>

namespace kestl::test {

// The line symbols kestl prints under the sandbox's UTF-8 locale, without colour.
inline const std::string k_ok = "\u2714 ";
inline const std::string k_error = "\u2716 ";
inline const std::string k_warn = "\u26A0 ";
inline const std::string k_info = "\u2139 ";

}  // namespace kestl::test
