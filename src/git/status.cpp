/*
 * Parses the porcelain output of git status into entries of path and flag, and runs it.
 * git_status_entries runs "git status --porcelain" in the plain form, requires status 0, and hands
 * standard output to parse_status_porcelain.
 */
#include "git/status.hpp"

#include "git/runner.hpp"
#include "util/text.hpp"

namespace kestl::git {

std::vector<StatusEntry> parse_status_porcelain(std::string_view output) {
  const std::string decoded = text::to_utf8_lossy(output);
  std::vector<StatusEntry> entries;
  std::string_view rest = decoded;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (end == std::string_view::npos) {
      rest = {};
    } else {
      rest.remove_prefix(end + 1);
      if (line.ends_with('\r')) {
        line.remove_suffix(1);
      }
    }
    // A line needs its two status columns and a space. A blank path or blank status is skipped.
    if (line.size() < 3) {
      continue;
    }
    const std::string_view path = text::trim(line.substr(3));
    const std::string_view status = line.substr(0, 2);
    if (path.empty() || status == "  ") {
      continue;
    }
    entries.push_back({std::string(path), status != "??"});
  }
  return entries;
}

Result<std::vector<StatusEntry>> git_status_entries(const std::filesystem::path& root) {
  KESTL_TRY_ASSIGN(const auto result, run_plain(root, {"status", "--porcelain"}));
  KESTL_TRY(require_success(result, "git status"));
  return parse_status_porcelain(result.out);
}

}  // namespace kestl::git
