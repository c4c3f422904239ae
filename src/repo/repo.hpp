#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repo/config.hpp"
#include "util/result.hpp"

// The repository a command works on, as the configuration places it, and the order in which a HOME
// path's stored file is looked for.
namespace kestl::repo {

// The opened repository a command works on. The derived paths are computed, never checked.
struct Repo {
  Config config;
  std::filesystem::path root;  // absolute and normalised; need not exist
  std::filesystem::path home;

  // <root>/profiles: one directory per profile. Storage::directory gives each storage's own.
  std::filesystem::path profiles_dir() const;
  // <root>/.kestl: the program's control files.
  std::filesystem::path control_dir() const;
  // <root>/.kestlignore: the ignore patterns.
  std::filesystem::path ignore_file() const;
};

// Loads the configuration (its errors are returned unchanged), expands core.repo into the root
// and finds HOME; fails with "Cannot determine home directory" when there is none. Does not
// check that the root exists.
Result<Repo> open_repo();

// The repository file that provides HOME's `rel`: the first existing (following links) of
// profiles/<active>/<rel> (only when the active name is a profile's, Storage::named),
// common/<rel>, then the legacy profiles/common/<rel> and profiles/default/<rel>; else
// <root>/<rel> unchecked.
// An absent or empty `active` means no active profile.
std::filesystem::path source_for(const std::filesystem::path& root,
                                 std::optional<std::string_view> active,
                                 const std::filesystem::path& rel);

// The directories source_for looks in, in its order, as texts ending in "/" to which a rel is
// appended; the last, the root, is the answer when the rel exists in none of the others.
std::vector<std::string> source_dirs(const std::filesystem::path& root,
                                     std::optional<std::string_view> active);

}  // namespace kestl::repo
