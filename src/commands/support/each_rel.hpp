#pragma once

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repo/managed_file.hpp"
#include "repo/repo.hpp"
#include "repo/targets.hpp"
#include "util/result.hpp"

namespace kestl::commands {

// Calls visit(rel, effective) once per HOME-relative path of `files` (a scan, ordered by rel), in
// that order, right after choosing the path's variant: `effective` points to the file whose source
// is source_for(root, active, rel), or is null when none of the path's files is. Makes no copies,
// so large scans need no second list. Returns the first error `visit` returns.
template <class Visit>
Result<void> for_each_rel(const std::filesystem::path& root, std::optional<std::string_view> active,
                          const std::vector<repo::ManagedFile>& files, Visit&& visit) {
  repo::VariantPicker picker(root, active);
  for (auto first = files.begin(); first != files.end();) {
    const std::string& rel = first->rel;
    const auto last = std::find_if(first, files.end(),
                                   [&](const repo::ManagedFile& file) { return file.rel != rel; });
    KESTL_TRY(visit(rel, picker.pick({first, last})));
    first = last;
  }
  return {};
}

}  // namespace kestl::commands
