/*
 * Decides whether output is coloured and which line symbols to use, counting an environment value
 * only when it is valid UTF-8, then wraps text in SGR escapes. There are two separate rules.
 * colour_enabled looks only at NO_COLOR and standard output and drives paint and
 * current_appearance. styling_enabled also weighs TERM, CLICOLOR and CLICOLOR_FORCE for a given
 * descriptor and drives style and style_bold. The overloads without arguments read the environment
 * and the terminal state on every call. The overloads that take values hold the rules themselves.
 */
#include "ui/paint.hpp"

#include <unistd.h>

#include "util/env.hpp"
#include "util/text.hpp"

namespace kestl::ui {
namespace {

// A variable counts as set only with a value that is valid UTF-8.
bool is_set(const std::optional<std::string>& value) {
  // Invalid bytes count as absent, so a NO_COLOR holding them leaves colour on.
  return value && text::is_valid_utf8(*value);
}

bool is_set_to_other_than(const std::optional<std::string>& value, std::string_view other) {
  // An unset or invalid value gives false, so an unset CLICOLOR_FORCE forces nothing.
  return is_set(value) && *value != other;
}

}  // namespace

bool colour_enabled(const std::optional<std::string>& no_color, bool stdout_is_terminal) {
  return !is_set(no_color) && stdout_is_terminal;
}

bool colour_enabled() {
  return colour_enabled(env::get("NO_COLOR"), ::isatty(STDOUT_FILENO) == 1);
}

std::string paint(std::string_view text, int code, bool colour) {
  if (!colour) {
    return std::string(text);
  }
  // For example, "ok" with code 32 becomes ESC[32m ok ESC[0m. The reset is appended whatever the
  // code is.
  std::string out = "\x1b[" + std::to_string(code) + "m";
  out += text;
  out += "\x1b[0m";
  return out;
}

std::string paint(std::string_view text, int code) {
  return paint(text, code, colour_enabled());
}

const SymbolSet& choose_symbols(const std::optional<std::string>& lc_all,
                                const std::optional<std::string>& lc_ctype,
                                const std::optional<std::string>& lang) {
  // A value without a hit does not return, so LC_ALL=C with LANG=en_US.UTF-8 still selects the
  // Unicode set.
  for (const auto* value : {&lc_all, &lc_ctype, &lang}) {
    if (!is_set(*value)) {
      continue;
    }
    // Upper-casing lets "utf8" and "Utf8" match. "UTF-16" contains neither needle.
    const std::string upper = text::to_upper_ascii(**value);
    if (upper.find("UTF-8") != std::string::npos || upper.find("UTF8") != std::string::npos) {
      return k_unicode_symbols;
    }
  }
  return k_ascii_symbols;
}

const SymbolSet& current_symbols() {
  return choose_symbols(env::get("LC_ALL"), env::get("LC_CTYPE"), env::get("LANG"));
}

Appearance current_appearance() {
  return {colour_enabled(), current_symbols()};
}

bool styling_enabled(const StylingEnv& env, bool is_terminal) {
  if (is_set(env.no_color)) {
    return false;
  }
  // This is checked before the terminal test, so CLICOLOR_FORCE=1 colours output that is not a
  // terminal. A value of "0" falls through to the terminal rule.
  if (is_set_to_other_than(env.clicolor_force, "0")) {
    return true;
  }
  // An unset TERM fails here. CLICOLOR can only turn styling off: when it is unset or "1", the
  // terminal and TERM decide.
  return is_terminal && is_set_to_other_than(env.term, "dumb") &&
         !(is_set(env.clicolor) && *env.clicolor == "0");
}

bool styling_enabled(int fd) {
  const StylingEnv vars{env::get("NO_COLOR"), env::get("TERM"), env::get("CLICOLOR"),
                        env::get("CLICOLOR_FORCE")};
  return styling_enabled(vars, ::isatty(fd) == 1);
}

std::string style(std::string_view text, int code, int fd) {
  return paint(text, code, styling_enabled(fd));
}

std::string style_bold(std::string_view text, int code, int fd) {
  // Bold is the inner wrap, giving ESC[code m ESC[1m text ESC[0m ESC[0m when styling is on.
  return style(style(text, k_bold, fd), code, fd);
}

}  // namespace kestl::ui
