#include "repo/variants.hpp"

#include <algorithm>
#include <utility>

#include "repo/paths.hpp"
#include "repo/repo.hpp"
#include "util/fs.hpp"

namespace kestl::repo {

namespace stdfs = std::filesystem;

VariantPicker::VariantPicker(const stdfs::path& root, std::optional<std::string_view> active,
                             const PlannedFiles* planned)
    : dirs_(source_dirs(root, active)), planned_(planned) {}

const ManagedFile* VariantPicker::pick(std::span<const ManagedFile> variants) {
  if (variants.empty()) {
    return nullptr;
  }
  auto listed_as = [&](auto same) {
    const auto found = std::find_if(variants.begin(), variants.end(), same);
    return found == variants.end() ? nullptr : &*found;
  };
  const std::string_view rel = variants[0].rel;
  for (auto dir = dirs_.begin(); dir != dirs_.end(); ++dir) {
    // Whether the source is <dir><rel>, without joining them: most variants are found this way.
    const auto stored_in_dir = [&](const ManagedFile& file) {
      const std::string_view source = file.source;
      return source.size() == dir->size() + rel.size() && source.starts_with(*dir) &&
             source.ends_with(rel);
    };
    if (const ManagedFile* listed = listed_as(stored_in_dir)) {
      return listed;
    }
    const std::string candidate = *dir + variants[0].rel;
    if (dir + 1 == dirs_.end() || exists(candidate)) {
      // source_for picks this place: a variant only when one is stored there under another
      // spelling of the same path (a root given with redundant separators).
      const stdfs::path picked(candidate);
      return listed_as([&](const ManagedFile& file) { return stdfs::path(file.source) == picked; });
    }
  }
  return nullptr;
}

bool VariantPicker::exists(const std::string& candidate) {
  // A planned file is listed, so only a planned removal is not as the disk says.
  if (planned_ != nullptr && planned_->removed.contains(candidate)) {
    return false;
  }
  const std::string dir = candidate.substr(0, candidate.rfind('/'));
  if (missing_dirs_.contains(dir)) {
    return false;
  }
  if (fs::exists(candidate.c_str())) {
    return true;
  }
  // Siblings of a file in a missing directory need no look-up of their own.
  if (!fs::exists(dir.c_str())) {
    missing_dirs_.insert(dir);
  }
  return false;
}

std::vector<ManagedFile> effective_variants(const stdfs::path& root,
                                            std::optional<std::string_view> active,
                                            std::vector<ManagedFile> files) {
  // The kept files move to the front within the list itself, so that a large scan is never held
  // twice. A rel's files are all picked from before any of them moves, and a kept file only moves
  // to an earlier place.
  std::size_t kept = 0;
  // The visitor never fails.
  static_cast<void>(
      for_each_rel(root, active, files, [&](const std::string&, const ManagedFile* effective) {
        if (effective != nullptr) {
          const auto at = static_cast<std::size_t>(effective - files.data());
          if (at != kept) {
            files[kept] = std::move(files[at]);
          }
          ++kept;
        }
        return Result<void>();
      }));
  files.resize(kept);
  return files;
}

}  // namespace kestl::repo
