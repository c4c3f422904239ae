#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "repo/managed_file.hpp"
#include "repo/repo.hpp"
#include "repo/scan.hpp"
#include "util/result.hpp"

// From what the user names on the command line to managed files, and for each HOME path the stored
// variant the active profile uses.
namespace kestl::repo {

// What one user-given target stands for.
struct TargetResolution {
  // No target text was given; the caller decides what to do.
  struct NoTarget {
    bool operator==(const NoTarget&) const = default;
  };
  // One managed file; its profile is the storage it was found in.
  struct File {
    ManagedFile file;
    bool operator==(const File&) const = default;
  };
  // A directory: the managed files below it (never none), ordered by rel, and the target text
  // it was resolved from as valid UTF-8.
  struct Directory {
    std::string label;
    std::vector<ManagedFile> files;
    bool operator==(const Directory&) const = default;
  };
  std::variant<NoTarget, File, Directory> outcome;
  bool operator==(const TargetResolution&) const = default;
};

// A managed file with its source relative to the repository root (the source itself when the
// root does not contain it).
struct RepositoryFile {
  ManagedFile file;
  std::filesystem::path repo_rel;
  bool operator==(const RepositoryFile&) const = default;
};

// Resolves a target text (a HOME path, a repository path or a directory) with an optional
// --profile value to managed files. Reads the profile store and scans only when a step needs
// them; never changes anything. Errors: an invalid or unknown profile, "prefix not found",
// "File '{rel}' not found in profile '{profile}'.", the ambiguity message, "Target is not
// managed: {path}", and store or scan errors unchanged.
Result<TargetResolution> resolve_target(const Repo& repo, std::optional<std::string_view> target,
                                        std::optional<std::string_view> profile);

// resolve_target for each target in order with the same profile value, or the first error.
Result<std::vector<TargetResolution>> resolve_targets(const Repo& repo,
                                                      const std::vector<std::string>& targets,
                                                      std::optional<std::string_view> profile);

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

// The files the active profile uses, one per rel, ordered by rel; store and scan errors are
// returned unchanged.
Result<std::vector<ManagedFile>> effective_files(const Repo& repo);

// Every managed file with its repo_rel, ordered by profile (bytes), then repo_rel.
Result<std::vector<RepositoryFile>> repository_files(const Repo& repo);

}  // namespace kestl::repo
