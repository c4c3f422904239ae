/*
 * Lexical path arithmetic: normalize_path folds "." and ".." one component at a time, and
 * home_relative normalises both paths before matching HOME's components. compare_paths and
 * path_starts_with work on raw texts instead.
 */
#include "repo/paths.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kestl::repo {

namespace stdfs = std::filesystem;

stdfs::path normalize_path(const stdfs::path& path) {
  bool absolute = false;
  std::vector<stdfs::path> names;
  for (const stdfs::path& part : path) {
    const std::string& text = part.native();
    if (part.has_root_directory()) {
      absolute = true;
    } else if (text.empty() || text == ".") {
      continue;
    } else if (text == "..") {
      // A kept ".." is never cancelled, so "../../x/.." gives "../.."; with nothing left, an
      // absolute ".." is dropped, so "/.." gives "/".
      if (!names.empty() && names.back().native() != "..") {
        names.pop_back();
      } else if (!absolute) {
        names.emplace_back("..");
      }
    } else {
      names.push_back(part);
    }
  }
  stdfs::path result = absolute ? stdfs::path("/") : stdfs::path();
  for (const auto& name : names) {
    result /= name;
  }
  return result;
}

std::vector<stdfs::path> path_names(const stdfs::path& path) {
  std::vector<stdfs::path> names;
  for (const stdfs::path& part : path) {
    if (!part.has_root_directory() && !part.empty() && part != "." && part != "..") {
      names.push_back(part);
    }
  }
  return names;
}

std::optional<stdfs::path> home_relative(const stdfs::path& path, const stdfs::path& home) {
  const stdfs::path full = normalize_path(path);
  const stdfs::path base = normalize_path(home);
  // An empty base would skip the loop and return the whole path as inside.
  if (base.empty()) {
    return std::nullopt;
  }
  auto it = full.begin();
  for (const stdfs::path& part : base) {
    // Whole components compared: "/home/u" fails against "user".
    if (it == full.end() || it->native() != part.native()) {
      return std::nullopt;
    }
    ++it;
  }
  stdfs::path rel;
  for (; it != full.end(); ++it) {
    rel /= *it;
  }
  return rel;
}

bool is_inside_home(const stdfs::path& path, const stdfs::path& home) {
  return home_relative(path, home).has_value();
}

int compare_paths(std::string_view a, std::string_view b) {
  // A separator ends a component, so it must sort before every byte a name can hold.
  const auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  // Sorting a scan compares paths of one directory over and over, which share long leading
  // runs: eight bytes at a time get past them several times faster.
  while (i + 8 <= n && std::memcmp(a.data() + i, b.data() + i, 8) == 0) {
    i += 8;
  }
  for (; i < n; ++i) {
    if (a[i] != b[i]) {
      // '/' ranks 0 and '.' ranks 47, so "a/b" sorts before "a.b"; bytes are unsigned, so "é"
      // follows "z".
      return rank(a[i]) - rank(b[i]);
    }
  }
  // The shorter is a leading run of the longer and sorts first, "a" before "a/b".
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool path_starts_with(std::string_view path, std::string_view dir) {
  return dir.empty() ||
         (path.starts_with(dir) && (path.size() == dir.size() || path[dir.size()] == '/'));
}

}  // namespace kestl::repo
