/*
 * Byte-level text helpers. UTF-8 checking, lossy repair, counting and decoding all share one
 * validator, sequence_length, which asks read_lead how long a sequence is and what range its
 * second byte must fall in. The rest are small tools that treat text as ASCII bytes: case,
 * trimming, splitting, plurals and escaping control bytes. There is also a typo hint that offers
 * the candidate within a few edits of what was typed.
 */
#include "util/text.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace kestl::text {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// What a lead byte starts: the length of its sequence (0 when none starts with it) and the range
// the second byte must lie in, which rules out overlong forms, surrogates and code points past
// U+10FFFF. Later bytes lie in 0x80-0xBF.
struct Lead {
  std::size_t length;
  unsigned low = 0x80;
  unsigned high = 0xBF;
};

// Continuation bytes, 0xC0, 0xC1 and 0xF5 upward return length 0 and start no sequence. The second
// byte must be A0-BF after 0xE0, 80-9F after 0xED, 90-BF after 0xF0 and 80-8F after 0xF4.
Lead read_lead(std::uint8_t lead) {
  if (lead < 0x80) {
    return {1};
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    return {2};
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    return {3, lead == 0xE0 ? 0xA0U : 0x80U, lead == 0xED ? 0x9FU : 0xBFU};
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    return {4, lead == 0xF0 ? 0x90U : 0x80U, lead == 0xF4 ? 0x8FU : 0xBFU};
  }
  return {0};
}

// Length of the well-formed sequence at `pos`, or 0 when ill-formed; `*subpart`
// receives how many bytes form the maximal ill-formed prefix to replace.
std::size_t sequence_length(std::string_view s, std::size_t pos, std::size_t* subpart) {
  const Lead lead = read_lead(static_cast<std::uint8_t>(s[pos]));
  *subpart = 1;
  for (std::size_t i = 1; i < lead.length; ++i) {
    const unsigned low = i == 1 ? lead.low : 0x80;
    const unsigned high = i == 1 ? lead.high : 0xBF;
    // Example: "\xE2\x82" at the end of the text passes its second byte and finds no third, so it
    // returns 0 with subpart 2, and both bytes become one replacement.
    if (pos + i >= s.size() || static_cast<std::uint8_t>(s[pos + i]) < low ||
        static_cast<std::uint8_t>(s[pos + i]) > high) {
      *subpart = i;
      return 0;
    }
  }
  // A lead of length 0 skips the loop and returns 0 here with subpart 1, so a stray byte is
  // replaced on its own.
  return lead.length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t subpart = 0;
  // Stops at the first ill-formed sequence; an empty view is valid.
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t n = sequence_length(bytes, pos, &subpart);
    if (n == 0) {
      return false;
    }
    pos += n;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t subpart = 0;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t n = sequence_length(bytes, pos, &subpart);
    if (n == 0) {
      // One replacement sequence stands for the whole maximal ill-formed prefix, not one per byte.
      out += "\xEF\xBF\xBD";
      pos += subpart;
    } else {
      out.append(bytes.substr(pos, n));
      pos += n;
    }
  }
  return out;
}

std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  std::size_t subpart = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) {
    // ASCII needs no decoding, and it is nearly every byte of a listing.
    const std::size_t n =
        static_cast<unsigned char>(text[pos]) < 0x80 ? 1 : sequence_length(text, pos, &subpart);
    // Unlike to_utf8_lossy, an ill-formed sequence counts once per byte here: "\xE2\x82" gives 2,
    // where the lossy text holds one replacement.
    pos += n == 0 ? 1 : n;
  }
  return count;
}

// pos must lie inside text, since the lead byte is read without a bounds check; an ill-formed
// sequence gives no value.
std::optional<CodePoint> decode_utf8(std::string_view text, std::size_t pos) {
  std::size_t subpart = 0;
  const std::size_t size = sequence_length(text, pos, &subpart);
  if (size == 0) {
    return std::nullopt;
  }
  const auto lead = static_cast<std::uint8_t>(text[pos]);
  // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
  // Example "\xC3\xA9": 0x03, then (0x03 << 6) | 0x29 gives 0xE9 with size 2.
  char32_t value = size == 1 ? lead : lead & (0xFFu >> (size + 1));
  for (std::size_t i = 1; i < size; ++i) {
    value = (value << 6) | (static_cast<std::uint8_t>(text[pos + i]) & 0x3Fu);
  }
  return CodePoint{value, size};
}

std::string to_upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

namespace {

// The optimal string alignment distance: edits as in Levenshtein's, plus swapping two
// neighbouring bytes, each counted once.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  // A full (a+1) by (b+1) table; row 0 and column 0 hold the cost of inserting or deleting every
  // byte.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) {
    d[i][0] = i;
  }
  for (std::size_t j = 0; j <= b.size(); ++j) {
    d[0][j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Example: "ab" against "ba" costs 2 by substitutions alone, and the swap rule brings it
      // down to 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::optional<std::string> closest_match(std::string_view typed,
                                         const std::vector<std::string>& candidates) {
  // The allowance grows with the typed length: "ab" gets 1, "instal" (6 bytes) gets 2, and twelve
  // bytes or more get 3.
  const std::size_t allowed = std::clamp<std::size_t>(typed.size() / 3, 1, 3);
  std::optional<std::string> best;
  // Starting one past the allowance means only candidates within it replace best; on a tie the
  // earlier candidate stays.
  std::size_t best_distance = allowed + 1;
  for (const std::string& candidate : candidates) {
    const std::size_t distance = edit_distance(typed, candidate);
    if (distance == 0) {
      // An exact match means the typed name is a known one, so there is nothing to suggest.
      return std::nullopt;
    }
    if (distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

std::string similar_tip(std::string_view kind, std::string_view name) {
  return "  tip: a similar " + std::string(kind) + " exists: '" + std::string(name) + "'";
}

std::string tip_line(std::string_view kind, std::string_view typed,
                     const std::vector<std::string>& candidates) {
  const std::optional<std::string> close = closest_match(typed, candidates);
  // Empty when nothing is close, so the result can be appended to a message as is.
  return close ? "\n\n" + similar_tip(kind, *close) : std::string();
}

std::string plural(std::size_t count) {
  return count == 1 ? "" : "s";
}

std::string_view trim(std::string_view text) {
  // Only ASCII whitespace is trimmed; every other byte stays.
  while (!text.empty() && is_space(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_space(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

std::vector<std::string> split_whitespace(std::string_view text) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && is_space(text[pos])) {
      ++pos;
    }
    const std::size_t start = pos;
    while (pos < text.size() && !is_space(text[pos])) {
      ++pos;
    }
    // Runs of whitespace never yield empty words: "  a  b " gives {"a", "b"}, and an all-space
    // text gives none.
    if (pos > start) {
      words.emplace_back(text.substr(start, pos - start));
    }
  }
  return words;
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t pos = text.find(separator); pos != std::string_view::npos;
       pos = text.find(separator, start)) {
    pieces.emplace_back(text.substr(start, pos - start));
    start = pos + 1;
  }
  // Empty pieces are kept: "a,,b," gives {"a", "", "b", ""}, and an empty text gives one empty
  // string.
  pieces.emplace_back(text.substr(start));
  return pieces;
}

namespace {

// Nearly every path is ASCII, which is UTF-8 as it is; rows are made for every managed file.
bool is_ascii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string display_path(const std::string& path) {
  return is_ascii(path) ? path : to_utf8_lossy(path);
}

std::string display_path(std::string&& path) {
  // An ASCII path is moved out as is, with no copy; any other path is repaired into a new string.
  return is_ascii(path) ? std::move(path) : to_utf8_lossy(path);
}

std::string escape_control(std::string_view text) {
  static constexpr std::string_view k_hex = "0123456789abcdef";
  std::string escaped;
  // Repairing first makes the result valid UTF-8. Bytes below 0x20 and 0x7f then become \x and two
  // lower-case hex digits, so a tab becomes "\x09", while the bytes of multi-byte sequences pass
  // unchanged.
  for (const char c : to_utf8_lossy(text)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      escaped += "\\x";
      escaped += k_hex[byte >> 4];
      escaped += k_hex[byte & 0xf];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace kestl::text
