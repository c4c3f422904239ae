#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "repo/gitignore.hpp"
#include "repo/managed_file.hpp"
#include "repo/profile_store.hpp"
#include "repo/repo.hpp"
#include "repo/storage.hpp"
#include "util/result.hpp"

// The opened repository as a command reads it: the profile store, the ignore patterns, the scan
// and the files the active profile uses, each read once and only when first asked for, so that a
// command never reads one twice and a broken store does not matter to a command that never looks
// at it. Reading creates nothing. What a command changes itself it changes here too
// (profiles_to_change, save_profiles); the scan is read as it is when first asked for, so a command
// that moves files asks for it after the move or not at all.
namespace kestl::link {

class Workspace {
 public:
  explicit Workspace(const repo::Repo& repo) : repo_(repo) {}

  const repo::Repo& repo() const { return repo_; }

  // The profile store; its read error, again at the next call, when it cannot be read.
  Result<const repo::Profiles*> profiles();

  // The profile store to change, then write with save_profiles.
  Result<repo::Profiles*> profiles_to_change();

  // Writes the profile store as it stands now.
  Result<void> save_profiles();

  // The active profile's name, when one is set.
  Result<std::optional<std::string_view>> active_profile();

  // The storage a --profile value selects, once the store is known to have it (a profile the
  // store lacks fails with "Profile '{name}' not found."); without a value, the active profile's
  // storage, else the shared one.
  Result<repo::Storage> storage(std::optional<std::string_view> profile);

  // The patterns of .kestlignore (none when it cannot be read).
  const repo::GitignoreMatcher& ignore();

  // Every managed file, ordered by rel (repo::scan_repository).
  Result<const std::vector<repo::ManagedFile>*> files();

  // The scan, handed over for good to its last reader, so that a large one is never copied.
  Result<std::vector<repo::ManagedFile>> take_files();

  // The files the active profile uses, one per rel, ordered by rel. Takes the scan.
  Result<const std::vector<repo::ManagedFile>*> effective_files();

  // effective_files, handed over for good to their last reader.
  Result<std::vector<repo::ManagedFile>> take_effective_files();

 private:
  const repo::Repo& repo_;
  std::optional<repo::Profiles> profiles_;
  std::optional<repo::GitignoreMatcher> ignore_;
  std::optional<std::vector<repo::ManagedFile>> files_;
  std::optional<std::vector<repo::ManagedFile>> effective_files_;
};

}  // namespace kestl::link
