#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text helpers the whole program shares: UTF-8 checks, safe display of paths and names, splitting,
// and suggestions for names typed wrong.
namespace kestl::text {

// Whether the bytes are well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);
// The bytes with every ill-formed sequence replaced by U+FFFD, one per maximal subpart.
std::string to_utf8_lossy(std::string_view bytes);
// Number of code points in valid UTF-8; each ill-formed byte counts as one.
std::size_t code_points(std::string_view text);

// One code point of UTF-8 text and the number of bytes that encode it.
struct CodePoint {
  char32_t value = 0;
  std::size_t size = 0;
  bool operator==(const CodePoint&) const = default;
};
// The code point whose sequence starts at byte `pos` (< text.size()), or nothing when that
// sequence is ill-formed.
std::optional<CodePoint> decode_utf8(std::string_view text, std::size_t pos);

// ASCII letters upper-cased; all other bytes unchanged.
std::string to_upper_ascii(std::string_view text);
// The text without surrounding ASCII whitespace.
std::string_view trim(std::string_view text);
// Pieces between runs of ASCII whitespace; never yields empty pieces.
std::vector<std::string> split_whitespace(std::string_view text);
// Pieces between each separator, empty pieces included ("a::b" gives a, "", b).
std::vector<std::string> split(std::string_view text, char separator);
// The text made safe to print: invalid UTF-8 replaced as to_utf8_lossy does, and every control
// character (below 0x20, and DEL) written as "\xNN", so that a name cannot move the cursor,
// clear the screen or fake a line of output.
std::string escape_control(std::string_view text);

// "s" unless `count` is exactly 1, for counted nouns: "3 issue" + plural(3).
std::string plural(std::size_t count);

// The candidate most like `typed`, for a name typed wrong: the one with the fewest single-byte
// edits (insertions, deletions, substitutions, swaps of neighbours) when that number is small
// for the name's length (at most a third of it, and at least 1, at most 3); the first of equals.
// Nothing when no candidate is that close or `typed` is one of them.
std::optional<std::string> closest_match(std::string_view typed,
                                         const std::vector<std::string>& candidates);

// "  tip: a similar {kind} exists: '{name}'", the line that offers a close match.
std::string similar_tip(std::string_view kind, std::string_view name);

// "\n\n" and similar_tip for the closest_match of `typed`, to end an error message with; empty
// when no candidate is close.
std::string tip_line(std::string_view kind, std::string_view typed,
                     const std::vector<std::string>& candidates);

// The path text as valid UTF-8 for output: ill-formed bytes become U+FFFD.
std::string display_path(const std::string& path);
// The same, taking over the text itself when it is valid as it is.
std::string display_path(std::string&& path);
inline std::string display_path(const std::filesystem::path& path) {
  return display_path(path.native());
}

}  // namespace kestl::text
