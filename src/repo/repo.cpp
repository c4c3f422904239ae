#include "repo/repo.hpp"

#include <algorithm>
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

std::vector<std::string> source_candidates(const stdfs::path& root,
                                           std::optional<std::string_view> active,
                                           std::string_view rel) {
  // Plain texts: this runs once per managed file, and paths would split every one into parts.
  std::string base = root.native();
  if (!base.ends_with('/')) {
    base += '/';
  }
  auto under = [&](std::string_view storage) {
    std::string path = base;
    path += storage;
    path += '/';
    path += rel;
    return path;
  };
  std::vector<std::string> candidates;
  candidates.reserve(5);
  if (active && !active->empty() && *active != "default" && *active != "common") {
    candidates.push_back(under("profiles/" + std::string(*active)));
  }
  // common/ is today's layout; profiles/common and profiles/default come from older versions.
  for (const char* storage : {"common", "profiles/common", "profiles/default"}) {
    candidates.push_back(under(storage));
  }
  base += rel;
  candidates.push_back(std::move(base));
  return candidates;
}

stdfs::path source_for(const stdfs::path& root, std::optional<std::string_view> active,
                       const stdfs::path& rel) {
  std::vector<std::string> candidates = source_candidates(root, active, rel.native());
  const auto found =
      std::find_if(candidates.begin(), candidates.end() - 1,
                   [](const std::string& candidate) { return fs::exists(candidate.c_str()); });
  return stdfs::path(std::move(*found));
}

}  // namespace kestl::repo
