/*
 * Each part of the workspace stays an empty optional until its accessor first loads it through the
 * repo helpers, and later calls return a pointer into the stored value. profiles() is
 * profiles_to_change() behind a const pointer, so edits made through it show in active_profile,
 * storage and save_profiles. The take_ methods move a list out and reset its optional, so the next
 * accessor loads it again; effective_files takes the scan this way, so a later files() scans
 * afresh.
 */
#include "link/workspace.hpp"

#include <utility>

#include "repo/ignore.hpp"
#include "repo/scan.hpp"
#include "repo/user_path.hpp"
#include "repo/variants.hpp"

namespace kestl::link {
namespace {

// What `kept` holds, handed over for good: a large list is never copied.
std::vector<repo::ManagedFile> handed_over(std::optional<std::vector<repo::ManagedFile>>& kept) {
  // After the move the optional would still be engaged, holding the moved-from vector; the reset
  // below makes the next accessor load the list again instead of returning that.
  std::vector<repo::ManagedFile> taken = std::move(*kept);
  kept.reset();
  return taken;
}

}  // namespace

Result<const repo::Profiles*> Workspace::profiles() {
  return profiles_to_change();
}

Result<repo::Profiles*> Workspace::profiles_to_change() {
  // Nothing is stored when the load fails, so the next call tries to read the store again.
  if (!profiles_) {
    KESTL_TRY_ASSIGN(profiles_, repo::load_profiles(repo_.root));
  }
  return &*profiles_;
}

Result<void> Workspace::save_profiles() {
  KESTL_TRY_ASSIGN(const repo::Profiles* store, profiles());
  return repo::save_profiles(repo_.root, *store);
}

Result<std::optional<std::string_view>> Workspace::active_profile() {
  KESTL_TRY_ASSIGN(const repo::Profiles* store, profiles());
  if (!store->active) {
    return std::nullopt;
  }
  return std::string_view(*store->active);
}

Result<repo::Storage> Workspace::storage(std::optional<std::string_view> profile) {
  // An explicit value is parsed before the store is read, so a malformed name fails first, and the
  // shared storage needs no readable store.
  if (profile) {
    KESTL_TRY_ASSIGN(repo::Storage storage, repo::parse_profile_option(*profile));
    if (storage.is_profile()) {
      KESTL_TRY_ASSIGN(const repo::Profiles* store, profiles());
      KESTL_TRY(repo::require_storage(*store, storage));
    }
    return storage;
  }
  KESTL_TRY_ASSIGN(const auto active, active_profile());
  // An empty active name counts as unset and selects the shared storage.
  if (!active || active->empty()) {
    return repo::Storage::no_profile();
  }
  return repo::Storage::parse(*active);
}

const repo::GitignoreMatcher& Workspace::ignore() {
  if (!ignore_) {
    ignore_ = repo::ignore_matcher(repo_.root);
  }
  return *ignore_;
}

Result<const std::vector<repo::ManagedFile>*> Workspace::files() {
  if (!files_) {
    KESTL_TRY_ASSIGN(files_, repo::scan_repository(repo_.root));
  }
  return &*files_;
}

Result<std::vector<repo::ManagedFile>> Workspace::take_files() {
  KESTL_TRY(files());
  return handed_over(files_);
}

Result<const std::vector<repo::ManagedFile>*> Workspace::effective_files() {
  if (!effective_files_) {
    // Reading the active profile before taking the scan means a broken store fails without
    // emptying files_.
    KESTL_TRY_ASSIGN(const auto active, active_profile());
    KESTL_TRY_ASSIGN(auto files, take_files());
    // The scan is ordered by rel already, and the reduction keeps that order.
    effective_files_ = repo::effective_variants(repo_.root, active, std::move(files));
  }
  return &*effective_files_;
}

Result<std::vector<repo::ManagedFile>> Workspace::take_effective_files() {
  KESTL_TRY(effective_files());
  return handed_over(effective_files_);
}

}  // namespace kestl::link
