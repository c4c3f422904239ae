/*
 * Lists the storage directories a walk may enter, and warns about each one reached through a
 * symbolic link instead of entering it. common/ comes first when it is a directory, then each
 * profile directory found in profiles/.
 */
#include "link/storage_dirs.hpp"

#include <string>
#include <utility>

#include "ui/print.hpp"
#include "util/fs.hpp"

namespace kestl::link {
namespace {

namespace stdfs = std::filesystem;

void warn_skipped(const stdfs::path& root, const stdfs::path& link) {
  ui::print_warning("Skipped " + repo::link_refusal(root, link));
}

}  // namespace

std::optional<stdfs::path> storage_dir_to_walk(const stdfs::path& root,
                                               const repo::Storage& storage) {
  if (const auto link = storage.link_on_way(root)) {
    warn_skipped(root, *link);
    return std::nullopt;
  }
  return storage.directory(root);
}

std::vector<stdfs::path> storage_dirs_to_walk(const stdfs::path& root) {
  std::vector<stdfs::path> dirs;
  if (auto common = storage_dir_to_walk(root, repo::Storage::no_profile());
      common && fs::is_directory(*common)) {
    dirs.push_back(std::move(*common));
  }
  const stdfs::path profiles = root / repo::k_profiles_dir;
  // A linked profiles/ skips every profile, but common/ gathered above is still returned.
  if (fs::is_symlink(profiles)) {
    warn_skipped(root, profiles);
    return dirs;
  }
  // A missing or unlistable profiles/ yields no profiles. Only links to directories are warned
  // about; other entries are dropped silently.
  for (fs::DirEntry& entry : fs::list_directory(profiles).value_or(std::vector<fs::DirEntry>{})) {
    if (entry.kind == fs::FileKind::directory) {
      dirs.push_back(std::move(entry.path));
    } else if (entry.kind == fs::FileKind::symlink && fs::is_directory(entry.path)) {
      warn_skipped(root, entry.path);
    }
  }
  return dirs;
}

}  // namespace kestl::link
