#include "link/clean_storages.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "link/storage_dirs.hpp"
#include "repo/paths.hpp"
#include "util/fs.hpp"

namespace kestl::link {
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

// Whether everything in `dir` is among `going`; an unreadable directory holds something.
bool holds_only(const stdfs::path& dir, const std::set<stdfs::path>& going) {
  const Result<std::vector<fs::DirEntry>> entries = fs::list_directory(dir);
  return entries && std::all_of(entries->begin(), entries->end(), [&](const fs::DirEntry& entry) {
           return going.contains(entry.path);
         });
}

}  // namespace

std::vector<stdfs::path> clean_storages(const stdfs::path& root, FileSystem& files) {
  std::vector<stdfs::path> recorded;
  for (const stdfs::path& storage : storage_dirs_to_walk(root)) {
    std::vector<stdfs::path> dirs;
    collect_deepest_first(storage, dirs);
    // A directory holding nothing but directories that go before it goes as well: the plan
    // knows that before anything is removed, so a dry run counts the parents a real run empties.
    std::set<stdfs::path> going;
    for (const stdfs::path& dir : dirs) {
      if (holds_only(dir, going) && files.remove_empty_directory(dir)) {
        going.insert(dir);
        recorded.push_back(dir.lexically_relative(root));
      }
    }
  }
  return recorded;
}

}  // namespace kestl::link
