/*
 * Maintains the .kestlignore file at a repository root and turns it into a GitignoreMatcher.
 * Adding, removing and listing each read the whole file, split it with split_lines, compare lines
 * after text::trim and, when something changes, write the whole text back with fs::write_atomic;
 * read and write errors get the fixed context messages. literal_pattern and pattern_for_file build
 * the pattern text for one path. ignore_matcher opens the root directory and hands its descriptor
 * to ignore_matcher_at, which reads the file with raw reads and returns an empty matcher on any
 * failure.
 */
#include "repo/ignore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>

#include "util/fd.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::repo {

namespace stdfs = std::filesystem;

namespace {

constexpr std::string_view k_read_failed = "Failed to read .kestlignore";
constexpr std::string_view k_write_failed = "Failed to write .kestlignore";

Result<std::string> read_ignore_file(const stdfs::path& file) {
  return with_context(fs::read_file(file), std::string(k_read_failed));
}

Result<void> write_ignore_file(const stdfs::path& file, std::string_view content) {
  return with_context(fs::write_atomic(file, content), std::string(k_write_failed));
}

}  // namespace

stdfs::path ignore_file_path(const stdfs::path& root) {
  return root / ".kestlignore";
}

// The views point into `text`, so the caller must keep it alive. A "\r" is dropped only when a
// "\n" follows it; an unterminated last piece keeps its "\r". For example, "a\r\nb" gives {"a",
// "b"}.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    // Skipping past the "\n" empties `text` after a final newline, so the loop ends without
    // pushing an empty last line.
    text.remove_prefix(end + 1);
  }
  return lines;
}

Result<void> add_ignore_pattern(const stdfs::path& root, std::string_view pattern) {
  const std::string_view wanted = text::trim(pattern);
  if (wanted.empty()) {
    return Error("Pattern cannot be empty");
  }
  const stdfs::path file = ignore_file_path(root);
  std::string content;
  // A missing file counts as empty content, so the new file holds only the pattern and a newline.
  if (fs::exists(file)) {
    KESTL_TRY_ASSIGN(content, read_ignore_file(file));
  }
  // nullopt means a line already matches; the file is then not rewritten at all.
  if (const std::optional<std::string> added = with_line_added(content, wanted)) {
    return write_ignore_file(file, *added);
  }
  return {};
}

// Existing lines are trimmed but `line` is compared as given, so callers pass it trimmed. Comment
// and blank lines take part in the comparison too.
std::optional<std::string> with_line_added(std::string_view content, std::string_view line) {
  for (const std::string_view present : split_lines(content)) {
    if (text::trim(present) == line) {
      return std::nullopt;
    }
  }
  std::string added(content);
  // For example, "a" becomes "a\n*.log\n" and "" becomes "*.log\n". A CRLF file keeps its "\r\n"
  // endings while the new line ends in "\n" only.
  if (!added.empty() && !added.ends_with('\n')) {
    added += '\n';
  }
  return added.append(line) + '\n';
}

Result<void> remove_ignore_pattern(const stdfs::path& root, std::string_view pattern) {
  const stdfs::path file = ignore_file_path(root);
  if (!fs::exists(file)) {
    return Error(".kestlignore does not exist");
  }
  KESTL_TRY_ASSIGN(const std::string content, read_ignore_file(file));
  const std::string_view unwanted = text::trim(pattern);
  std::string kept;
  bool any_kept = false;
  // Kept lines are joined with "\n" and are not trimmed, so CRLF endings become LF while
  // indentation survives.
  for (const std::string_view line : split_lines(content)) {
    if (text::trim(line) != unwanted) {
      if (any_kept) {
        kept += '\n';
      }
      kept += line;
      any_kept = true;
    }
  }
  // Comparing with the trimmed whole file, not counting removed lines, is how "nothing was
  // removed" is decided; a file that only differs in its surrounding blank lines or line
  // endings is rewritten even when no line matched.
  if (kept == text::trim(content)) {
    return Error("Pattern '" + std::string(unwanted) + "' not found in .kestlignore");
  }
  // The final newline is added only when a line survives, so removing the only line leaves an
  // empty file. For example, "\n*.log\n" keeps one empty line and is written as "\n".
  if (any_kept) {
    kept += '\n';
  }
  return write_ignore_file(file, kept);
}

Result<std::vector<std::string>> list_ignore_patterns(const stdfs::path& root) {
  const stdfs::path file = ignore_file_path(root);
  std::vector<std::string> patterns;
  if (!fs::exists(file)) {
    return patterns;
  }
  KESTL_TRY_ASSIGN(const std::string content, read_ignore_file(file));
  for (const std::string_view line : split_lines(content)) {
    const std::string_view pattern = text::trim(line);
    // The "#" test runs after trimming, so indented comments are skipped as well.
    if (!pattern.empty() && !pattern.starts_with('#')) {
      patterns.emplace_back(pattern);
    }
  }
  return patterns;
}

std::string literal_pattern(std::string_view path) {
  std::string pattern;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    const bool special = c == '\\' || c == '*' || c == '?' || c == '[' ||
                         (i == 0 && (c == '!' || c == '#')) || (i + 1 == path.size() && c == ' ');
    if (special) {
      pattern += '\\';
    }
    pattern += c;
  }
  return pattern;
}

std::string pattern_for_file(std::string_view rel) {
  const std::string literal = literal_pattern(rel);
  return rel.find('/') != std::string_view::npos ? "**/" + literal : literal;
}

GitignoreMatcher ignore_matcher_at(int root_fd) {
  // O_NONBLOCK keeps the open from hanging on a FIFO, and S_ISREG then rejects anything that is
  // not a regular file.
  const Fd fd(::openat(root_fd, ".kestlignore", O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return {};
  }
  std::string text;
  std::array<char, 8192> chunk{};
  // The loop reads until a read returns 0 and retries on EINTR. Any other error discards the
  // partial text and yields an empty matcher.
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
    if (n == 0) {
      return GitignoreMatcher::from_text(text);
    }
    if (n < 0 && errno != EINTR) {
      return {};
    }
    if (n > 0) {
      text.append(chunk.data(), static_cast<std::size_t>(n));
    }
  }
}

GitignoreMatcher ignore_matcher(const stdfs::path& root) {
  // O_DIRECTORY makes the open fail when the root is not a directory, and an empty matcher is
  // returned then.
  const Fd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return root_fd.valid() ? ignore_matcher_at(root_fd.get()) : GitignoreMatcher{};
}

}  // namespace kestl::repo
