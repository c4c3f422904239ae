// The gitignore matcher on any patterns and paths. The input's lines before the first line "--"
// are an ignore file; each line after it is a path, matched as a file and as a directory.
#include "repo/gitignore.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "harness.hpp"

namespace {

using kestl::repo::GitignoreMatcher;
using kestl::repo::Verdict;

constexpr auto k_npos = std::string_view::npos;

// The offset of the first line that is exactly "--", or npos.
std::size_t separator_line(std::string_view text) {
  for (std::size_t line = 0; line < text.size();) {
    const std::size_t end = text.find('\n', line);
    if (text.substr(line, end - line) == "--") {
      return line;
    }
    if (end == k_npos) {
      break;
    }
    line = end + 1;
  }
  return k_npos;
}

// Whether the matcher accepts `path`: relative and '/'-separated, without an empty component,
// and without a NUL byte, which no file name holds.
bool is_matchable(std::string_view path) {
  return !path.empty() && path.front() != '/' && path.back() != '/' && path.find("//") == k_npos &&
         path.find('\0') == k_npos;
}

void match(const GitignoreMatcher& matcher, std::string_view path, bool is_dir) {
  const Verdict own = matcher.match(path, is_dir).verdict;
  const bool ignored = matcher.is_ignored(path, is_dir);
  // A pattern matching the path itself decides before any directory above it.
  kestl::fuzz::require(own == Verdict::unmatched || ignored == (own == Verdict::ignored),
                       "is_ignored follows the path's own verdict");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = kestl::fuzz::text_of(data, size);
  const std::size_t separator = separator_line(input);
  const GitignoreMatcher matcher = GitignoreMatcher::from_text(input.substr(0, separator));
  std::string_view paths = separator == k_npos ? "" : input.substr(separator + 2);
  while (!paths.empty()) {
    const std::size_t end = paths.find('\n');
    const std::string_view path = paths.substr(0, end);
    paths.remove_prefix(end == k_npos ? paths.size() : end + 1);
    if (is_matchable(path)) {
      match(matcher, path, false);
      match(matcher, path, true);
    }
  }
  return 0;
}
