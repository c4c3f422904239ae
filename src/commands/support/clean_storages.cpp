#include "commands/support/clean_storages.hpp"

#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "repo/paths.hpp"
#include "repo/storage.hpp"
#include "util/fs.hpp"

namespace kestl::commands {
namespace {

namespace stdfs = std::filesystem;

// The real directories directly inside `dir` (links to directories are not descended into), in
// path order so the report reads the same on every run. An unreadable directory has none.
std::vector<stdfs::path> subdirectories(const stdfs::path& dir) {
  std::vector<stdfs::path> found;
  std::error_code ec;
  for (stdfs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    if (it->symlink_status(kind_ec).type() == stdfs::file_type::directory) {
      found.push_back(it->path());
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

// common/ and each profile directory, profiles in the order the listing gives them.
std::vector<stdfs::path> storage_roots(const stdfs::path& root) {
  std::vector<stdfs::path> roots;
  if (stdfs::path common = repo::Storage::no_profile().directory(root); fs::is_directory(common)) {
    roots.push_back(std::move(common));
  }
  std::error_code ec;
  for (stdfs::directory_iterator it(root / repo::k_profiles_dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (fs::is_directory(it->path())) {
      roots.push_back(it->path());
    }
  }
  return roots;
}

bool is_empty_directory(const stdfs::path& dir) {
  std::error_code ec;
  const stdfs::directory_iterator it(dir, ec);
  return !ec && it == stdfs::directory_iterator();
}

}  // namespace

std::vector<stdfs::path> clean_storages(const stdfs::path& root, bool dry_run) {
  std::vector<stdfs::path> recorded;
  for (const stdfs::path& storage : storage_roots(root)) {
    std::vector<stdfs::path> dirs;
    collect_deepest_first(storage, dirs);
    for (const stdfs::path& dir : dirs) {
      if (!is_empty_directory(dir)) {
        continue;
      }
      if (dry_run || ::rmdir(dir.c_str()) == 0) {
        recorded.push_back(dir.lexically_relative(root));
      }
    }
  }
  return recorded;
}

}  // namespace kestl::commands
