#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "repo/managed_file.hpp"
#include "repo/scan.hpp"
#include "util/result.hpp"

// Of the files stored under one HOME path in several storages (its variants), the one the active
// profile uses: the choice source_for makes, made over a whole scan without asking the file
// system about every file.
namespace kestl::repo {

// Picks, rel after rel, the variant whose source source_for chooses under the active profile.
// Listed variants count as existing, so the file system is asked only about the places before
// them that are not listed, and not even then inside a storage directory already found missing.
class VariantPicker {
 public:
  VariantPicker(const std::filesystem::path& root, std::optional<std::string_view> active);

  // Of the variants of one rel (files of the same rel), the chosen one, or null when source_for
  // chooses none of them.
  const ManagedFile* pick(std::span<const ManagedFile> variants);

 private:
  bool exists(const std::string& candidate);

  std::vector<std::string> dirs_;  // source_dirs, in their order
  std::unordered_set<std::string> missing_dirs_;
};

// Calls visit(rel, effective) once per HOME-relative path of `files` (a scan, ordered by rel), in
// that order, right after choosing the path's variant: `effective` points to the file whose source
// is source_for(root, active, rel), or is null when none of the path's files is. Makes no copies,
// so large scans need no second list. Returns the first error `visit` returns.
template <class Visit>
Result<void> for_each_rel(const std::filesystem::path& root, std::optional<std::string_view> active,
                          const std::vector<ManagedFile>& files, Visit&& visit) {
  VariantPicker picker(root, active);
  for (auto first = files.begin(); first != files.end();) {
    const std::string& rel = first->rel;
    const auto last =
        std::find_if(first, files.end(), [&](const ManagedFile& file) { return file.rel != rel; });
    KESTL_TRY(visit(rel, picker.pick({first, last})));
    first = last;
  }
  return {};
}

// How many HOME-relative paths `files` (a scan, ordered by rel) has: for_each_rel's visits.
std::size_t count_rels(const std::vector<ManagedFile>& files);

// for_each_rel over the repository's scan (for_each_scanned_file), keeping only the files of the
// rel at hand: `effective` is valid during the call only. `start` is told the number of rels
// before the first visit.
template <class Visit>
Result<void> for_each_scanned_rel(const std::filesystem::path& root,
                                  std::optional<std::string_view> active, const ScanStart& start,
                                  Visit&& visit) {
  VariantPicker picker(root, active);
  // The files of one rel, reused from rel to rel so that their texts keep their capacity.
  std::vector<ManagedFile> variants;
  std::size_t count = 0;
  auto visit_rel = [&]() -> Result<void> {
    if (count == 0) {
      return {};
    }
    KESTL_TRY(visit(variants.front().rel, picker.pick({variants.data(), count})));
    count = 0;
    return {};
  };
  auto add_variant = [&](const ManagedFile& file) -> Result<void> {
    if (count > 0 && file.rel != variants.front().rel) {
      KESTL_TRY(visit_rel());
    }
    if (count == variants.size()) {
      variants.emplace_back();
    }
    variants[count++] = file;
    return {};
  };
  KESTL_TRY(for_each_scanned_file(root, start, add_variant));
  return visit_rel();
}

// Of `files` (in scan order), for each rel only the variant source_for picks under `active`;
// a rel whose pick is none of them is left out. Keeps the order.
std::vector<ManagedFile> effective_variants(const std::filesystem::path& root,
                                            std::optional<std::string_view> active,
                                            std::vector<ManagedFile> files);

}  // namespace kestl::repo
