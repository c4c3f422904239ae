#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "link/workspace.hpp"
#include "repo/managed_file.hpp"
#include "util/result.hpp"

// What the targets a user types stand for: one managed file, or the managed files below a
// directory, found in the storage --profile names or among the files the active profile uses.
namespace kestl::link {

// What one user-given target stands for.
struct TargetResolution {
  // No target text was given; the caller decides what to do.
  struct NoTarget {
    bool operator==(const NoTarget&) const = default;
  };
  // One managed file; its profile is the storage it was found in.
  struct File {
    repo::ManagedFile file;
    bool operator==(const File&) const = default;
  };
  // A directory: the managed files below it (never none), ordered by rel, and the target text
  // it was resolved from as valid UTF-8.
  struct Directory {
    std::string label;
    std::vector<repo::ManagedFile> files;
    bool operator==(const Directory&) const = default;
  };
  std::variant<NoTarget, File, Directory> outcome;
  bool operator==(const TargetResolution&) const = default;
};

// Resolves a target text (a HOME path, a repository path or a directory) with an optional
// --profile value to managed files. Reads the profile store and scans only when a step needs
// them; never changes anything. Errors: an invalid or unknown profile, "prefix not found",
// "File '{rel}' not found in profile '{profile}'.", the ambiguity message, "Target is not
// managed: {path}", and store or scan errors unchanged.
Result<TargetResolution> resolve_target(Workspace& workspace,
                                        std::optional<std::string_view> target,
                                        std::optional<std::string_view> profile);

// resolve_target for each target in order with the same profile value, or the first error.
Result<std::vector<TargetResolution>> resolve_targets(Workspace& workspace,
                                                      const std::vector<std::string>& targets,
                                                      std::optional<std::string_view> profile);

}  // namespace kestl::link
