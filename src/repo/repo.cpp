#include "repo/repo.hpp"

#include <utility>

#include "repo/paths.hpp"
#include "util/env.hpp"
#include "util/fs.hpp"

namespace kestl::repo {

namespace stdfs = std::filesystem;

stdfs::path Repo::common_dir() const {
  return root / "common";
}

stdfs::path Repo::profiles_dir() const {
  return root / "profiles";
}

stdfs::path Repo::profile_dir(std::string_view name) const {
  return profiles_dir() / name;
}

stdfs::path Repo::storage_dir(std::string_view selector) const {
  return repo::storage_dir(root, selector);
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
  if (active && !active->empty() && *active != "default" && *active != "common") {
    dirs.push_back(base + "profiles/" + std::string(*active) + "/");
  }
  // common/ is today's layout; profiles/common and profiles/default come from older versions.
  for (const char* storage : {"common/", "profiles/common/", "profiles/default/"}) {
    dirs.push_back(base + storage);
  }
  dirs.push_back(std::move(base));
  return dirs;
}

stdfs::path source_for(const stdfs::path& root, std::optional<std::string_view> active,
                       const stdfs::path& rel) {
  const std::vector<std::string> dirs = source_dirs(root, active);
  for (auto dir = dirs.begin(); dir + 1 != dirs.end(); ++dir) {
    if (std::string candidate = *dir + rel.native(); fs::exists(candidate.c_str())) {
      return stdfs::path(std::move(candidate));
    }
  }
  return stdfs::path(dirs.back() + rel.native());
}

}  // namespace kestl::repo
