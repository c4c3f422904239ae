#include "commands/support/clean_storages.hpp"

#include <algorithm>
#include <utility>

#include "commands/support/storage_dirs.hpp"
#include "repo/paths.hpp"
#include "util/fs.hpp"

namespace kestl::commands {
namespace {

namespace stdfs = std::filesystem;

// The real directories directly inside `dir` (links to directories are not descended into), in
// path order so the report reads the same on every run. An unreadable directory has none.
std::vector<stdfs::path> subdirectories(const stdfs::path& dir) {
  std::vector<stdfs::path> found;
  for (fs::DirEntry& entry : fs::list_directory(dir).value_or(std::vector<fs::DirEntry>{})) {
    if (entry.kind == fs::FileKind::directory) {
      found.push_back(std::move(entry.path));
    }
  }
  std::sort(found.begin(), found.end(), repo::path_less);
  return found;
}

// Appends the directories below `dir`, each after everything below it.
void collect_deepest_first(const stdfs::path& dir, std::vector<stdfs::path>& out) {
  for (stdfs::path& sub : subdirectories(dir)) {
    collect_deepest_first(sub, out);
    out.push_back(std::move(sub));
  }
}

}  // namespace

std::vector<stdfs::path> clean_storages(const stdfs::path& root, bool dry_run) {
  std::vector<stdfs::path> recorded;
  for (const stdfs::path& storage : storage_dirs_to_walk(root)) {
    std::vector<stdfs::path> dirs;
    collect_deepest_first(storage, dirs);
    for (const stdfs::path& dir : dirs) {
      if (!fs::is_empty_directory(dir)) {
        continue;
      }
      if (dry_run || fs::remove_directory(dir)) {
        recorded.push_back(dir.lexically_relative(root));
      }
    }
  }
  return recorded;
}

}  // namespace kestl::commands
