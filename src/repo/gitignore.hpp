#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Matching paths against gitignore patterns, the language .kestlignore is written in; compiled once
// so that a scan of many files can ask about each.
namespace kestl::repo {

// What the patterns say about one path.
enum class Verdict { unmatched, ignored, included };

// The pattern that decided about a path.
struct IgnoreMatch {
  Verdict verdict = Verdict::unmatched;
  std::size_t line = 0;  // 1-based line of the deciding pattern; 0 when unmatched
  bool operator==(const IgnoreMatch&) const = default;
};

// Gitignore patterns compiled once, matched against '/'-separated paths relative to the root
// they belong to (no leading "/", no trailing "/"), byte by byte, case-sensitively.
class GitignoreMatcher {
 public:
  // Patterns from the text of an ignore file, one per line. A byte-order mark at the start and a
  // carriage return before a line break are dropped.
  static GitignoreMatcher from_text(std::string_view text);

  // Adds one line as the next pattern and returns whether it became one: blank lines, "#"
  // comments and malformed patterns (which could never match) are counted as lines but dropped.
  bool add_line(std::string_view line);

  // The last pattern matching `path` itself, as git decides it for that one path; the
  // directories above it are not consulted.
  IgnoreMatch match(std::string_view path, bool is_dir) const;

  // Whether `path` is ignored when it and every directory above it are matched and the nearest
  // of those levels with a matching pattern decides. Unlike git, a "!" pattern naming a path
  // re-includes it even below an ignored directory.
  bool is_ignored(std::string_view path, bool is_dir) const;

  // Whether some pattern starts with "!", so that a path below an ignored directory may still
  // be included.
  bool has_negations() const { return negations_ > 0; }

  // Number of compiled patterns.
  std::size_t size() const { return patterns_.size(); }

 private:
  struct Pattern {
    std::string glob;        // without "!", a trailing "/" and an anchoring leading "/"
    std::size_t line = 0;    // 1-based line in the source text
    std::size_t prefix = 0;  // leading bytes of `glob` without a wildcard or escape
    std::size_t suffix = 0;  // trailing literal bytes of `glob` after its last "/"
    bool negated = false;    // "!" re-includes
    bool dir_only = false;   // trailing "/": matches directories only
    bool basename = false;   // no "/": matches the last component at any depth
    bool ends_with = false;  // basename pattern "*literal": a suffix comparison
  };

  static bool matches(const Pattern& pattern, std::string_view path, std::string_view name);

  std::vector<Pattern> patterns_;
  std::size_t lines_ = 0;
  std::size_t negations_ = 0;
};

}  // namespace kestl::repo
