#include "repo/gitignore.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace kestl::repo {
namespace {

constexpr auto k_npos = std::string_view::npos;

// Outcomes of matching the rest of a glob from one position in the text. The aborts say more
// than no_match: abort_all means no later position can match either, abort_to_starstar the
// same for the later positions in this component (only a "**" reaching a later component may
// still match). Stars pass them on instead of trying their next position.
enum class Wild { match, no_match, abort_all, abort_to_starstar };

bool is_glob_special(unsigned char c) {
  return c == '*' || c == '?' || c == '[' || c == '\\';
}

// The byte at `i`, or 0 past the end: patterns and file names never hold a NUL byte, so 0
// serves as the end marker the glob grammar is written against.
unsigned char at(std::string_view s, std::size_t i) {
  return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
}

bool is_upper(unsigned char c) {
  return c >= 'A' && c <= 'Z';
}

bool is_lower(unsigned char c) {
  return c >= 'a' && c <= 'z';
}

bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}

bool is_graph(unsigned char c) {
  return c >= 0x21 && c <= 0x7e;
}

struct NamedClass {
  std::string_view name;
  bool (*contains)(unsigned char);
};

// Classes follow git's own ASCII-only table, not the C locale: bytes above 127 belong to none.
constexpr std::array<NamedClass, 12> k_named_classes{{
    {"alnum", [](unsigned char c) { return is_upper(c) || is_lower(c) || is_digit(c); }},
    {"alpha", [](unsigned char c) { return is_upper(c) || is_lower(c); }},
    {"blank", [](unsigned char c) { return c == ' ' || c == '\t'; }},
    {"cntrl", [](unsigned char c) { return c < 0x20 || c == 0x7f; }},
    {"digit", is_digit},
    {"graph", is_graph},
    {"lower", is_lower},
    {"print", [](unsigned char c) { return is_graph(c) || c == ' '; }},
    {"punct",
     [](unsigned char c) { return is_graph(c) && !is_upper(c) && !is_lower(c) && !is_digit(c); }},
    {"space", [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }},
    {"upper", is_upper},
    {"xdigit",
     [](unsigned char c) {
       return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
     }},
}};

// Whether `c` is in the class [:name:]; nothing for a name git does not know.
std::optional<bool> in_named_class(std::string_view name, unsigned char c) {
  for (const NamedClass& named : k_named_classes) {
    if (named.name == name) {
      return named.contains(c);
    }
  }
  return std::nullopt;
}

struct ClassMatch {
  std::size_t end;  // index of the closing "]"
  bool member;      // whether the byte belongs to the class (negation applied)
};

// One member of a bracket expression: a byte, an escaped byte, a range or a [:name:] class.
struct ClassMember {
  std::size_t last;    // index of its last byte in the pattern
  unsigned char from;  // the byte a "-" right after it ranges from; 0 when no range may follow
  bool matched;        // whether the byte being matched belongs to it
};

// "\x": the byte x itself.
std::optional<ClassMember> escaped_member(std::string_view pat, std::size_t p, unsigned char c) {
  const unsigned char escaped = at(pat, p + 1);
  if (escaped == 0) {
    return std::nullopt;
  }
  return ClassMember{p + 1, escaped, c == escaped};
}

// "-y" after the member `from`: every byte from `from` up to y. The end may be escaped.
std::optional<ClassMember> range_member(std::string_view pat, std::size_t dash, unsigned char from,
                                        unsigned char c) {
  std::size_t last = dash + 1;
  unsigned char to = at(pat, last);
  if (to == '\\') {
    to = at(pat, ++last);
    if (to == 0) {
      return std::nullopt;
    }
  }
  // A range cannot be the start of another range.
  return ClassMember{last, 0, c <= to && c >= from};
}

// "[:name:]", or a plain "[" when no ":]" closes it (the scan goes on at the ":").
std::optional<ClassMember> named_member(std::string_view pat, std::size_t open, unsigned char c) {
  const std::size_t name = open + 2;
  const std::size_t close = pat.find(']', name);
  if (close == k_npos) {
    return std::nullopt;
  }
  if (close == name || pat[close - 1] != ':') {
    return ClassMember{open, '[', c == '['};
  }
  const std::optional<bool> in = in_named_class(pat.substr(name, close - 1 - name), c);
  if (!in) {
    return std::nullopt;
  }
  return ClassMember{close, 0, *in};
}

// The member of a bracket expression starting at `p`, after the member `prev` (0 for none or one
// no range may follow). Nothing when the expression is malformed.
std::optional<ClassMember> class_member(std::string_view pat, std::size_t p, unsigned char prev,
                                        unsigned char c) {
  const unsigned char p_ch = at(pat, p);
  const unsigned char next = at(pat, p + 1);
  if (p_ch == 0) {
    return std::nullopt;
  }
  if (p_ch == '\\') {
    return escaped_member(pat, p, c);
  }
  if (p_ch == '-' && prev != 0 && next != 0 && next != ']') {
    return range_member(pat, p, prev, c);
  }
  if (p_ch == '[' && next == ':') {
    return named_member(pat, p, c);
  }
  return ClassMember{p, p_ch, c == p_ch};
}

// Matches `c` against the bracket expression opening at `open`. Nothing when the expression is
// malformed (unterminated, unknown [:name:], a dangling escape); the grammar does not depend on
// `c`, so a malformed expression fails for every byte.
std::optional<ClassMatch> match_class(std::string_view pat, std::size_t open, unsigned char c) {
  std::size_t p = open + 1;
  const bool negated = at(pat, p) == '!' || at(pat, p) == '^';
  if (negated) {
    ++p;
  }
  unsigned char prev = 0;
  bool matched = false;
  // A "]" right after the opening (or its negation) is a member, hence the test at the bottom.
  do {
    const std::optional<ClassMember> member = class_member(pat, p, prev, c);
    if (!member) {
      return std::nullopt;
    }
    matched = matched || member->matched;
    prev = member->from;
    p = member->last + 1;
  } while (at(pat, p) != ']');
  return ClassMatch{p, matched != negated};
}

// How the glob item at one position fared against one byte of the text.
struct ItemMatch {
  Wild outcome;      // match when the byte matched and the glob goes on after `last`
  std::size_t last;  // index of the item's last byte in the glob
};

// Matches the byte `t_ch` (never the end) against the glob item at `p` that is no star: a literal,
// an escaped byte, "?" or a bracket expression.
ItemMatch match_item(std::string_view pat, std::size_t p, unsigned char t_ch) {
  const auto outcome = [](bool matched) { return matched ? Wild::match : Wild::no_match; };
  switch (const unsigned char p_ch = at(pat, p)) {
    case '\\':
      return {outcome(at(pat, p + 1) == t_ch), p + 1};
    case '?':
      return {outcome(t_ch != '/'), p};
    case '[': {
      const std::optional<ClassMatch> cls = match_class(pat, p, t_ch);
      if (!cls) {
        return {Wild::abort_all, p};
      }
      return {outcome(cls->member && t_ch != '/'), cls->end};
    }
    default:
      return {outcome(p_ch == t_ch), p};
  }
}

// A run of stars in the glob.
struct Stars {
  std::size_t rest;  // index of the glob item after the run
  bool spans_dirs;   // a "**" that is a whole component: it matches "/" too
};

Stars read_stars(std::string_view pat, std::size_t first) {
  std::size_t p = first + 1;
  if (at(pat, p) != '*') {
    return {p, false};
  }
  while (at(pat, ++p) == '*') {
  }
  const bool starts_component = first == 0 || pat[first - 1] == '/';
  const bool ends_component =
      p == pat.size() || pat[p] == '/' || (pat[p] == '\\' && at(pat, p + 1) == '/');
  return {p, starts_component && ends_component};
}

Wild wildmatch(std::string_view pat, std::size_t p, std::string_view text, std::size_t t);

// The first position from `t` on where a star's match may end before the literal `want` that
// follows it: `want` itself, the "/" a star that does not span directories stops at, or the end.
std::size_t next_literal(std::string_view text, std::size_t t, unsigned char want,
                         bool spans_dirs) {
  for (unsigned char t_ch = at(text, t); t_ch != 0 && (spans_dirs || t_ch != '/') && t_ch != want;
       t_ch = at(text, ++t)) {
  }
  return t;
}

// The star tries one position after another. It never fails with no_match: it ends with
// abort_all after the last position of the text, or (a single "*") with abort_to_starstar
// at the "/" it cannot take. Stars before it pass these on rather than try their own next
// position, which is what keeps n stars over m bytes from costing about m^n steps. That is
// safe because between two stars the glob matches a fixed number of bytes (a single "*"
// before "/" always reaches the same "/"): moving an earlier star forward only makes this
// one start later, at positions it has just tried in vain. Only a "**" moves past a "/",
// so it goes on after abort_to_starstar.
Wild match_star_positions(std::string_view pat, std::size_t p, std::string_view text, std::size_t t,
                          bool spans_dirs) {
  for (unsigned char t_ch = at(text, t); t_ch != 0; t_ch = at(text, ++t)) {
    // Skip straight to the next occurrence of a literal that follows the star. When there is
    // none, the rest is still tried once where the skip stopped (the "/" or the end), so
    // that the loop ends with its abort.
    if (!is_glob_special(at(pat, p))) {
      t = next_literal(text, t, at(pat, p), spans_dirs);
      t_ch = at(text, t);
    }
    const Wild rest = wildmatch(pat, p, text, t);
    if (rest == Wild::no_match) {
      if (!spans_dirs && t_ch == '/') {
        return Wild::abort_to_starstar;
      }
    } else if (!spans_dirs || rest != Wild::abort_to_starstar) {
      return rest;
    }
  }
  return Wild::abort_all;
}

// Matches the text from `t` against the glob from the run of stars at `p`.
Wild match_stars(std::string_view pat, std::size_t p, std::string_view text, std::size_t t) {
  const Stars stars = read_stars(pat, p);
  p = stars.rest;
  if (stars.spans_dirs && at(pat, p) == '/') {
    // "**/" may also match no directory at all: "a/**/b" matches "a/b". When the rest
    // cannot match here or later, no number of directories helps either.
    const Wild none = wildmatch(pat, p + 1, text, t);
    if (none == Wild::match || none == Wild::abort_all) {
      return none;
    }
  }
  if (p == pat.size()) {
    return stars.spans_dirs || text.find('/', t) == k_npos ? Wild::match : Wild::no_match;
  }
  if (!stars.spans_dirs && pat[p] == '/') {
    // A single "*" before "/" takes the rest of this component.
    const std::size_t slash = text.find('/', t);
    return slash == k_npos ? Wild::no_match : wildmatch(pat, p + 1, text, slash + 1);
  }
  return match_star_positions(pat, p, text, t, stars.spans_dirs);
}

// Git's wildmatch with WM_PATHNAME: "*", "?" and classes never match "/", and "**" spans
// directories only as a whole component ("**/x", "x/**", "a/**/b").
Wild wildmatch(std::string_view pat, std::size_t p, std::string_view text, std::size_t t) {
  for (; p < pat.size(); ++t, ++p) {
    if (at(pat, p) == '*') {
      return match_stars(pat, p, text, t);
    }
    const unsigned char t_ch = at(text, t);
    if (t_ch == 0) {
      return Wild::abort_all;
    }
    const ItemMatch item = match_item(pat, p, t_ch);
    if (item.outcome != Wild::match) {
      return item.outcome;
    }
    p = item.last;
  }
  return t < text.size() ? Wild::no_match : Wild::match;
}

std::size_t literal_prefix(std::string_view glob) {
  std::size_t n = 0;
  while (n < glob.size() && !is_glob_special(at(glob, n))) {
    ++n;
  }
  return n;
}

// Trailing bytes of the last component that are plain literals. Every match ends with them; the
// run stops at "/" because "**/" may match nothing.
std::size_t literal_suffix(std::string_view glob) {
  std::size_t n = 0;
  while (n < glob.size()) {
    const unsigned char c = at(glob, glob.size() - 1 - n);
    if (is_glob_special(c) || c == ']' || c == '/') {
      break;
    }
    ++n;
  }
  return n;
}

// Whether every escape and bracket expression is complete. A pattern failing this can never
// match, so git in effect ignores it.
bool is_well_formed(std::string_view glob) {
  for (std::size_t i = 0; i < glob.size();) {
    if (glob[i] == '\\') {
      if (i + 1 == glob.size()) {
        return false;
      }
      i += 2;
    } else if (glob[i] == '[') {
      const std::optional<ClassMatch> cls = match_class(glob, i, 'a');
      if (!cls) {
        return false;
      }
      i = cls->end + 1;
    } else {
      ++i;
    }
  }
  return true;
}

// Git drops trailing spaces unless the last of them is escaped with a backslash.
std::string_view trim_trailing_spaces(std::string_view line) {
  std::optional<std::size_t> first_space;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ' ') {
      if (!first_space) {
        first_space = i;
      }
      continue;
    }
    if (line[i] == '\\' && ++i == line.size()) {
      return line;  // a dangling escape: nothing is trimmed
    }
    first_space.reset();
  }
  return line.substr(0, first_space.value_or(line.size()));
}

}  // namespace

GitignoreMatcher GitignoreMatcher::from_text(std::string_view text) {
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  if (text.starts_with(bom)) {
    text.remove_prefix(bom.size());
  }
  GitignoreMatcher matcher;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == k_npos ? text.size() : end + 1);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    (void)matcher.add_line(line);
  }
  return matcher;
}

bool GitignoreMatcher::add_line(std::string_view line) {
  const std::size_t line_number = ++lines_;
  line = line.substr(0, line.find('\0'));
  if (line.empty() || line.front() == '#') {
    return false;
  }
  line = trim_trailing_spaces(line);
  Pattern pattern;
  pattern.line = line_number;
  if (line.starts_with('!')) {
    pattern.negated = true;
    line.remove_prefix(1);
  }
  if (line.ends_with('/')) {
    pattern.dir_only = true;
    line.remove_suffix(1);
  }
  pattern.basename = line.find('/') == k_npos;
  if (!pattern.basename && line.starts_with('/')) {
    line.remove_prefix(1);
  }
  if (line.empty() || !is_well_formed(line)) {
    return false;
  }
  pattern.glob = line;
  pattern.prefix = literal_prefix(line);
  pattern.suffix = literal_suffix(line);
  pattern.ends_with =
      pattern.basename && line.front() == '*' && literal_prefix(line.substr(1)) == line.size() - 1;
  negations_ += pattern.negated ? 1 : 0;
  patterns_.push_back(std::move(pattern));
  return true;
}

bool GitignoreMatcher::matches(const Pattern& pattern, std::string_view path,
                               std::string_view name) {
  const std::string_view subject = pattern.basename ? name : path;
  const std::string_view glob = pattern.glob;
  if (pattern.prefix == glob.size()) {
    return subject == glob;
  }
  if (pattern.ends_with) {
    return subject.ends_with(glob.substr(1));
  }
  if (!subject.starts_with(glob.substr(0, pattern.prefix)) ||
      !subject.ends_with(glob.substr(glob.size() - pattern.suffix))) {
    return false;
  }
  // Git globs only what follows the literal prefix, so a "**" right after it counts as the
  // start of a component: "foo**/bar" matches "foo/x/bar".
  return wildmatch(glob.substr(pattern.prefix), 0, subject.substr(pattern.prefix), 0) ==
         Wild::match;
}

IgnoreMatch GitignoreMatcher::match(std::string_view path, bool is_dir) const {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == k_npos ? path : path.substr(slash + 1);
  for (auto it = patterns_.rbegin(); it != patterns_.rend(); ++it) {
    if ((!it->dir_only || is_dir) && matches(*it, path, name)) {
      return {it->negated ? Verdict::included : Verdict::ignored, it->line};
    }
  }
  return {};
}

bool GitignoreMatcher::is_ignored(std::string_view path, bool is_dir) const {
  for (;;) {
    const Verdict verdict = match(path, is_dir).verdict;
    if (verdict != Verdict::unmatched) {
      return verdict == Verdict::ignored;
    }
    const std::size_t slash = path.rfind('/');
    if (slash == k_npos) {
      return false;
    }
    path = path.substr(0, slash);
    is_dir = true;
  }
}

}  // namespace kestl::repo
