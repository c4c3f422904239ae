#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

// Path arithmetic on texts, never touching the disk: normalising, HOME-relative paths, and the
// component order every scan and listing follows.
namespace kestl::repo {

// The path with "." dropped and each ".." taking away the name before it, without looking at the
// disk. ".." directly under "/" vanishes; a ".." with nothing to take away stays in a relative
// path. No trailing separator; a relative path that cancels out entirely gives the empty path.
std::filesystem::path normalize_path(const std::filesystem::path& path);

// The name components of `path`, without its root and without "." and "..".
std::vector<std::filesystem::path> path_names(const std::filesystem::path& path);

// `path` relative to `home` when, after normalising both, `home` is a whole-component prefix of
// it ("/home/u" does not contain "/home/user"). HOME itself gives the empty path.
std::optional<std::filesystem::path> home_relative(const std::filesystem::path& path,
                                                   const std::filesystem::path& home);

// Whether home_relative finds `path` inside `home` (HOME itself counts as inside).
bool is_inside_home(const std::filesystem::path& path, const std::filesystem::path& home);

// Orders paths component by component, each component compared as bytes, so "a/b" sorts
// before "a.b" and ".config/a" before ".config-b". Negative, zero or positive like strcmp.
// Expects paths without repeated or trailing separators.
int compare_paths(std::string_view a, std::string_view b);

// Whether `dir` is a leading run of the components of `path`, `path` itself included; the empty
// dir leads every path. Compares texts, so both must be free of repeated and trailing separators.
bool path_starts_with(std::string_view path, std::string_view dir);

// compare_paths(a, b) < 0, for sorting.
inline bool path_less(const std::filesystem::path& a, const std::filesystem::path& b) {
  return compare_paths(a.native(), b.native()) < 0;
}

}  // namespace kestl::repo
