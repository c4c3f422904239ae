#include "repo/user_path.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "repo/paths.hpp"
#include "util/env.hpp"
#include "util/fs.hpp"

namespace kestl::repo {
namespace {

namespace stdfs = std::filesystem;

// The texts that do not depend on the current directory, resolved; nothing for the rest.
std::optional<stdfs::path> anchored_path(std::string_view text, const stdfs::path& home) {
  // What follows the prefix always stays under HOME, as a shell reads "~//etc".
  auto under_home = [&home](std::string_view rest) {
    return normalize_path(home / stdfs::path(std::string(rest)).relative_path());
  };
  if (text == "~" || text == "$HOME") {
    return normalize_path(home);
  }
  if (text.starts_with("~/")) {
    // A "~/" typed twice, as in a path completed after one, still means HOME once.
    while (text.starts_with("~/")) {
      text.remove_prefix(2);
    }
    return under_home(text);
  }
  if (text.starts_with("$HOME/")) {
    return under_home(text.substr(6));
  }
  if (text.starts_with('/')) {
    return normalize_path(std::string(text));
  }
  return std::nullopt;
}

// A path inside the repository split after the names that select its storage.
struct StoragePath {
  Storage storage;
  stdfs::path rel;  // empty for "profiles/<name>" alone
};

// The storage leading_storage reads from the path's names, when the path has more than one name;
// nothing for a lone name, which is as likely a name in HOME.
std::optional<StoragePath> split_storage(const stdfs::path& path) {
  const std::vector<stdfs::path> names = path_names(path);
  auto lead = leading_storage(names);
  if (!lead || names.size() < 2) {
    return std::nullopt;
  }
  stdfs::path rel;
  for (auto name = names.begin() + static_cast<std::ptrdiff_t>(lead->names); name != names.end();
       ++name) {
    rel /= *name;
  }
  return StoragePath{std::move(lead->storage), std::move(rel)};
}

// Adds one reading of a typed path to `rels` unless an earlier reading gave the same rel; a
// reading outside HOME fails.
Result<void> add_candidate(std::vector<stdfs::path>& rels, const std::optional<stdfs::path>& rel) {
  if (!rel) {
    return Error("prefix not found");
  }
  if (std::find(rels.begin(), rels.end(), *rel) == rels.end()) {
    rels.push_back(*rel);
  }
  return {};
}

}  // namespace

bool is_anchored(std::string_view text) {
  return text == "~" || text == "$HOME" || text.starts_with("~/") || text.starts_with("$HOME/") ||
         text.starts_with('/');
}

stdfs::path expand_path(std::string_view text) {
  stdfs::path expanded{std::string(text)};
  if (const auto home = env::home_dir()) {
    if (auto anchored = anchored_path(text, *home)) {
      expanded = std::move(*anchored);
    }
  }
  if (!expanded.is_absolute()) {
    expanded = env::current_dir().value_or(".") / expanded;
  }
  return normalize_path(expanded);
}

std::optional<stdfs::path> current_dir_in_home(const stdfs::path& home) {
  auto cwd = env::current_dir();
  if (!cwd) {
    return std::nullopt;
  }
  if (is_inside_home(*cwd, home)) {
    return cwd;
  }
  // HOME may be reached through a symbolic link while the current directory is its real path.
  const auto real_cwd = fs::canonical_path(*cwd);
  const auto real_home = fs::canonical_path(home);
  if (!real_cwd || !real_home) {
    return std::nullopt;
  }
  const auto rest = home_relative(*real_cwd, *real_home);
  if (!rest) {
    return std::nullopt;
  }
  return rest->empty() ? home : home / *rest;
}

stdfs::path resolve_user_path(std::string_view text, const stdfs::path& home) {
  if (auto anchored = anchored_path(text, home)) {
    return std::move(*anchored);
  }
  const stdfs::path typed{std::string(text)};
  const auto here = current_dir_in_home(home);
  if (here && (text.starts_with("./") || text.starts_with("../") || fs::exists(*here / typed))) {
    return normalize_path(*here / typed);
  }
  return normalize_path(home / typed);
}

Result<std::vector<stdfs::path>> home_candidates(const stdfs::path& home, std::string_view text) {
  std::vector<stdfs::path> rels;
  KESTL_TRY(add_candidate(rels, home_relative(resolve_user_path(text, home), home)));
  if (is_anchored(text)) {
    return rels;
  }
  const stdfs::path typed{std::string(text)};
  if (const auto here = current_dir_in_home(home)) {
    KESTL_TRY(add_candidate(rels, home_relative(*here / typed, home)));
  }
  // Read under HOME, a ".." can climb out of it even though the readings above stay inside
  // ("../x" typed in ~/.config). Such a reading names nothing here and is left out, rather
  // than kept as a rel with ".." that would reach outside the storages.
  if (auto rel = home_relative(home / typed, home)) {
    KESTL_TRY(add_candidate(rels, rel));
  }
  return rels;
}

TargetText read_target_text(const stdfs::path& root, const stdfs::path& home,
                            std::string_view text) {
  TargetText read{std::string(text), std::nullopt, std::nullopt};
  stdfs::path in_repository;
  if (is_anchored(text)) {
    auto inside = home_relative(resolve_user_path(text, home), root);
    if (!inside) {
      return read;
    }
    in_repository = std::move(*inside);
    read.home_text = in_repository.string();
  } else {
    in_repository = normalize_path(read.home_text);
  }
  if (auto split = split_storage(in_repository)) {
    if (split->rel.empty()) {
      read.whole_storage = std::move(split->storage);
    } else {
      read.home_text = split->rel.string();
      read.storage = std::move(split->storage);
    }
  }
  return read;
}

stdfs::path split_repository_path(const stdfs::path& root, const stdfs::path& path) {
  stdfs::path rest = home_relative(path, root).value_or(normalize_path(path));
  if (auto split = split_storage(rest); split && !split->rel.empty()) {
    return std::move(split->rel);
  }
  return rest;
}

Result<Storage> parse_profile_option(std::string_view value) {
  KESTL_TRY(validate_profile_name(value));
  return Storage::parse(value);
}

Result<void> require_storage(const Profiles& profiles, const Storage& storage) {
  return storage.is_profile() ? require_profile(profiles, storage.name()) : Result<void>();
}

}  // namespace kestl::repo
