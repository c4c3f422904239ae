#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

// What git reports as changed in the repository, read from its porcelain output.
namespace kestl::git {

// One changed path from "git status --porcelain".
struct StatusEntry {
  std::string path;      // the line from its fourth byte, trimmed; a rename keeps "old -> new"
  bool tracked = false;  // false only for an untracked ("??") file
  bool operator==(const StatusEntry&) const = default;
};

// The entries of porcelain status output, in git's order. Lines shorter than three bytes, lines
// whose path is empty and lines with the status "  " give no entry. Invalid UTF-8 is replaced.
std::vector<StatusEntry> parse_status_porcelain(std::string_view output);

// Runs "git status --porcelain" in `root` and parses it; fails with "git status failed: {stderr}".
Result<std::vector<StatusEntry>> git_status_entries(const std::filesystem::path& root);

}  // namespace kestl::git
