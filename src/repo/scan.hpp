#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "repo/managed_file.hpp"
#include "util/result.hpp"

// Finding every file the repository manages, which nearly every command starts from, and the
// names that are never reported.
namespace kestl::repo {

// Whether the scan passes over an entry of this name wherever it lies, never reporting or entering
// it: ".git", ".github", ".kestl" and the names of kestl's temporary files and directories.
bool is_passed_over(std::string_view name);

// Whether the scan would report a regular file stored at `rel` in common/ or a profile, ignore
// patterns aside: no part of `rel` is passed over and its name is not a housekeeping name such
// as "x.swp", "y~" or ".DS_Store". A file stored anywhere else would never be seen again.
bool reported_in_storage(const std::filesystem::path& rel);

// Every managed file of the repository at `root`, sorted by rel, then profile, then source
// (paths component by component), with absolute sources. Symbolic links below the root are never
// followed; a missing or unreadable root gives an empty list, unreadable entries and malformed
// .kestlignore lines are skipped, so no error is returned today.
Result<std::vector<ManagedFile>> scan_repository(const std::filesystem::path& root);

// scan_repository with `workers` threads walking the tree (at least one) instead of one per
// processor. Same result for any number.
Result<std::vector<ManagedFile>> scan_repository(const std::filesystem::path& root,
                                                 unsigned workers);

// Receives one file of a scan; the file is valid during the call only.
using ScannedFileVisit = std::function<Result<void>(const ManagedFile& file)>;
// Receives the number of different rels of a scan, once it is whole.
using ScanStart = std::function<void(std::size_t rels)>;
// Calls `visit` for each file scan_repository gives, in its order, without keeping them all: a
// list of ManagedFile values costs more memory than everything else a pass over a large
// repository needs. `start` is called first. Returns the first error `visit` returns.
Result<void> for_each_scanned_file(const std::filesystem::path& root, const ScanStart& start,
                                   const ScannedFileVisit& visit);

// The managed file the scan reports for a file stored at `source`, an absolute path in common/ or
// in a profile's directory below `root`; nothing for a path anywhere else.
std::optional<ManagedFile> stored_file(const std::filesystem::path& root,
                                       const std::filesystem::path& source);

}  // namespace kestl::repo
