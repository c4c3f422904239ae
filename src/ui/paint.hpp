#pragma once

#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

// Colour and line symbols, decided from the terminal and the environment, so that every line kestl
// prints is decorated the same way and plain where it should be.
namespace kestl::ui {

// Colour codes (SGR) used across the program's output.
inline constexpr int k_reset = 0;
inline constexpr int k_bold = 1;
inline constexpr int k_dim = 2;  // faint
inline constexpr int k_red = 31;
inline constexpr int k_green = 32;
inline constexpr int k_yellow = 33;
inline constexpr int k_magenta = 35;
inline constexpr int k_cyan = 36;

// Line prefixes, each already ending in its separator; `blank` is the empty prefix
// for lines that align with prefixed ones but carry no symbol.
struct SymbolSet {
  std::string_view ok;
  std::string_view error;
  std::string_view warn;
  std::string_view info;
  std::string_view blank;
};

inline constexpr SymbolSet k_unicode_symbols{"\u2714 ", "\u2716 ", "\u26A0 ", "\u2139 ", ""};
inline constexpr SymbolSet k_ascii_symbols{"* ", "x ", "! ", "i ", ""};

// Whether colour is on: off when NO_COLOR is set to a valid UTF-8 value (empty included),
// else on exactly when standard output is a terminal. Values are raw environment bytes.
bool colour_enabled(const std::optional<std::string>& no_color, bool stdout_is_terminal);
// The same decision for this process now (NO_COLOR and standard output).
bool colour_enabled();

// The text wrapped in ESC[<code>m … ESC[0m when `colour` is set; otherwise unchanged.
std::string paint(std::string_view text, int code, bool colour);
// The text coloured with `code` when colour is on for this process; decided on every call,
// always from standard output, also for text meant for standard error.
std::string paint(std::string_view text, int code);

// The Unicode set when the first of LC_ALL, LC_CTYPE, LANG (in that order) whose value
// contains "UTF-8" or "UTF8" in any case exists; else the ASCII set. Variables that are
// unset or not valid UTF-8 are skipped, and a value without a hit does not stop the search.
const SymbolSet& choose_symbols(const std::optional<std::string>& lc_all,
                                const std::optional<std::string>& lc_ctype,
                                const std::optional<std::string>& lang);
// The symbol set for the current locale variables, read on every call.
const SymbolSet& current_symbols();

// How output is decorated right now: colour on or off, and the line symbols.
struct Appearance {
  bool colour = false;
  SymbolSet symbols = k_ascii_symbols;
};
// The appearance for this process now (colour_enabled() and current_symbols()).
Appearance current_appearance();

// The environment that decides styling of single words in listings and hints.
// Values are raw environment bytes; a value that is not valid UTF-8 counts as unset.
struct StylingEnv {
  std::optional<std::string> no_color;
  std::optional<std::string> term;
  std::optional<std::string> clicolor;
  std::optional<std::string> clicolor_force;
};
// Whether styled fragments are coloured: never with NO_COLOR set; forced by a CLICOLOR_FORCE
// other than "0"; otherwise only on a terminal whose TERM is set and not "dumb", with CLICOLOR
// not "0".
bool styling_enabled(const StylingEnv& env, bool is_terminal);
// The same decision for the stream `fd` of this process, from the real environment.
bool styling_enabled(int fd = STDOUT_FILENO);
// The text coloured with `code` when styling_enabled(fd); otherwise unchanged.
std::string style(std::string_view text, int code, int fd = STDOUT_FILENO);
// The text in bold and coloured with `code` when styling_enabled(fd), as outcome labels are.
std::string style_bold(std::string_view text, int code, int fd = STDOUT_FILENO);

}  // namespace kestl::ui
