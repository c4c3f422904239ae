/*
 * Opens the repository a command works on and lists, in lookup order, the directories that may
 * hold a HOME path's stored file. open_repo combines the loaded configuration, the expanded
 * core.repo and the home directory. source_for appends the rel to every entry of source_dirs but
 * the last and returns the first that exists, falling back to the root's path unchecked.
 */
#include "repo/repo.hpp"

#include <utility>

#include "repo/storage.hpp"
#include "repo/user_path.hpp"
#include "util/env.hpp"
#include "util/fs.hpp"

namespace kestl::repo {

namespace stdfs = std::filesystem;

stdfs::path Repo::profiles_dir() const {
  return root / k_profiles_dir;
}

stdfs::path Repo::control_dir() const {
  return root / ".kestl";
}

stdfs::path Repo::ignore_file() const {
  return root / ".kestlignore";
}

Result<Repo> open_repo() {
  KESTL_TRY_ASSIGN(Config config, load_config());
  stdfs::path root = expand_path(config.core.repo);
  auto home = env::home_dir();
  if (!home) {
    return Error("Cannot determine home directory");
  }
  return Repo{std::move(config), std::move(root), std::move(*home)};
}

std::vector<std::string> source_dirs(const stdfs::path& root,
                                     std::optional<std::string_view> active) {
  // Plain texts: callers join a rel to them for every managed file, and paths would split every
  // one into parts.
  std::string base = root.native();
  if (!base.ends_with('/')) {
    base += '/';
  }
  std::vector<std::string> dirs;
  dirs.reserve(5);
  // An empty name, or one that Storage::named does not read as a profile (such as "default"), adds
  // no profile directory, so common/ comes first.
  if (active && !active->empty()) {
    if (const Storage storage = Storage::named(*active); storage.is_profile()) {
      dirs.push_back(base + storage.prefix());
    }
  }
  dirs.push_back(base + Storage::no_profile().prefix());
  for (const std::string_view legacy : {k_legacy_common_dir, k_legacy_root_dir}) {
    dirs.push_back(base + std::string(legacy) + "/");
  }
  dirs.push_back(std::move(base));
  return dirs;
}

stdfs::path source_for(const stdfs::path& root, std::optional<std::string_view> active,
                       const stdfs::path& rel) {
  const std::vector<std::string> dirs = source_dirs(root, active);
  // Stops before the last entry, the root, which is returned without being probed.
  for (auto dir = dirs.begin(); dir + 1 != dirs.end(); ++dir) {
    if (std::string candidate = *dir + rel.native(); fs::exists(candidate.c_str())) {
      return stdfs::path(std::move(candidate));
    }
  }
  return stdfs::path(dirs.back() + rel.native());
}

}  // namespace kestl::repo
