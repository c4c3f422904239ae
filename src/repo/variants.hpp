#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "repo/managed_file.hpp"
#include "repo/paths.hpp"
#include "repo/scan.hpp"
#include "util/result.hpp"

// Of the files stored under one HOME path in several storages (its variants), the one the active
// profile uses: the choice source_for makes, made over a whole scan without asking the file
// system about every file.
namespace kestl::repo {

// The repository as a run plans to leave it, where that differs from the disk: the files it would
// store and the sources it would remove. A dry run reads the repository through it, so that what
// follows its planned moves and copies (a relink) sees them.
struct PlannedFiles {
  std::vector<ManagedFile> added;  // ordered by rel, as a scan is
  std::set<std::string> removed;   // sources
};

// Picks, rel after rel, the variant whose source source_for chooses under the active profile.
// Listed variants count as existing, so the file system is asked only about the places before
// them that are not listed, and not even then inside a storage directory already found missing.
class VariantPicker {
 public:
  // `planned`, when given, tells which places no longer hold a file.
  VariantPicker(const std::filesystem::path& root, std::optional<std::string_view> active,
                const PlannedFiles* planned = nullptr);

  // Of the variants of one rel (files of the same rel), the chosen one, or null when source_for
  // chooses none of them.
  const ManagedFile* pick(std::span<const ManagedFile> variants);

 private:
  bool exists(const std::string& candidate);

  std::vector<std::string> dirs_;  // source_dirs, in their order
  std::unordered_set<std::string> missing_dirs_;
  const PlannedFiles* planned_;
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

// The files of a scan taken one at a time and visited rel by rel with the variant the active
// profile uses: for_each_scanned_rel's steps. With planned files, the scan is read as they would
// leave it: each planned file joins in its rel's place, and a source planned away is passed over.
template <class Visit>
class ScannedRels {
 public:
  ScannedRels(const std::filesystem::path& root, std::optional<std::string_view> active,
              const PlannedFiles* planned, Visit& visit)
      : picker_(root, active, planned), planned_(planned), visit_(visit) {
    if (planned_ != nullptr) {
      next_planned_ = planned_->added.begin();
    }
  }

  Result<void> add(const ManagedFile& file) {
    if (planned_ == nullptr) {
      return add_variant(file);
    }
    KESTL_TRY(add_planned(file.rel));
    return planned_->removed.contains(file.source) ? Result<void>() : add_variant(file);
  }

  // Visits what is left once the scan is whole.
  Result<void> finish() {
    if (planned_ != nullptr) {
      KESTL_TRY(add_planned(std::nullopt));
    }
    return visit_rel();
  }

 private:
  Result<void> add_variant(const ManagedFile& file) {
    if (count_ > 0 && file.rel != variants_.front().rel) {
      KESTL_TRY(visit_rel());
    }
    if (count_ == variants_.size()) {
      variants_.emplace_back();
    }
    variants_[count_++] = file;
    return {};
  }

  Result<void> visit_rel() {
    if (count_ == 0) {
      return {};
    }
    KESTL_TRY(visit_(variants_.front().rel, picker_.pick({variants_.data(), count_})));
    count_ = 0;
    return {};
  }

  // The planned files whose rel comes no later than `rel`, or all that are left.
  Result<void> add_planned(std::optional<std::string_view> rel) {
    for (; next_planned_ != planned_->added.end() &&
           (!rel || compare_paths(next_planned_->rel, *rel) <= 0);
         ++next_planned_) {
      KESTL_TRY(add_variant(*next_planned_));
    }
    return {};
  }

  VariantPicker picker_;
  const PlannedFiles* planned_;
  std::vector<ManagedFile>::const_iterator next_planned_;
  Visit& visit_;
  // The files of one rel, reused from rel to rel so that their texts keep their capacity.
  std::vector<ManagedFile> variants_;
  std::size_t count_ = 0;
};

// for_each_rel over the repository's scan (for_each_scanned_file), keeping only the files of the
// rel at hand: `effective` is valid during the call only. `start` is told the number of rels
// the scan found before the first visit. With `planned`, over the scan as the planned changes
// would leave it.
template <class Visit>
Result<void> for_each_scanned_rel(const std::filesystem::path& root,
                                  std::optional<std::string_view> active, const ScanStart& start,
                                  Visit&& visit, const PlannedFiles* planned = nullptr) {
  ScannedRels<std::remove_reference_t<Visit>> rels(root, active, planned, visit);
  KESTL_TRY(for_each_scanned_file(root, start,
                                  [&rels](const ManagedFile& file) { return rels.add(file); }));
  return rels.finish();
}

// Of `files` (in scan order), for each rel only the variant source_for picks under `active`;
// a rel whose pick is none of them is left out. Keeps the order.
std::vector<ManagedFile> effective_variants(const std::filesystem::path& root,
                                            std::optional<std::string_view> active,
                                            std::vector<ManagedFile> files);

}  // namespace kestl::repo
