#pragma once

// How kestl reads what a user types for a place or a storage: a path ("~", "$HOME", absolute,
// or relative to the current directory), a path written inside the repository
// ("~/.dotfiles/common/.bashrc", "profiles/work/.bashrc") and a --profile value. Every command
// reads them through here, so one text means one thing everywhere.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repo/profile_store.hpp"
#include "repo/storage.hpp"
#include "util/result.hpp"

namespace kestl::repo {

// Whether a typed path names a place by itself, whatever the current directory: "~", "$HOME",
// "~/…", "$HOME/…" and absolute paths.
bool is_anchored(std::string_view text);

// A typed location anywhere, as an absolute normalised path: "~", "$HOME", "~/…" (any number of
// leading "~/") and "$HOME/…" are taken from HOME (other forms such as "~user" or "$HOMEX" stay
// literal, and so do they all without HOME), and a relative result is joined to the current
// directory ("." when it cannot be found). Never fails.
std::filesystem::path expand_path(std::string_view text);

// The current directory as a path under `home`: as it is when HOME is a prefix of it, else
// rebuilt under `home` when the two only meet once symbolic links are resolved; else nothing.
std::optional<std::filesystem::path> current_dir_in_home(const std::filesystem::path& home);

// A typed HOME path as an absolute normalised path: the anchored forms as expand_path reads them
// from `home`; other texts under the current directory when it lies in HOME and the text starts
// with "./" or "../" or names something there, else under HOME.
std::filesystem::path resolve_user_path(std::string_view text, const std::filesystem::path& home);

// The HOME-relative paths a typed text may mean, best first and without repeats: the
// resolve_user_path reading, then for relative texts the reading under a current directory in
// HOME and the reading under HOME. Fails with "prefix not found" when a reading other than the
// last falls outside HOME; the last one is only dropped then. Results never hold "..".
Result<std::vector<std::filesystem::path>> home_candidates(const std::filesystem::path& home,
                                                           std::string_view text);

// A typed target read as far as the repository goes, before it is read as a HOME path.
struct TargetText {
  // What to read as a HOME path (home_candidates): what follows the storage's names, else the
  // path relative to the root when it was written inside it (absolute, or after "~" or
  // "$HOME"), else the text as typed.
  std::string home_text;
  // The storage leading names select ("common" or a no-profile spelling, "profiles/<name>"),
  // only when something follows them.
  std::optional<Storage> storage;
  // The storage "profiles/<name>" names when that is the whole path (home_text is then the path
  // itself): the storage's whole directory, to a caller that reads it so.
  std::optional<Storage> whole_storage;
  bool operator==(const TargetText&) const = default;
};

// `text` read as a target. A text written outside the repository is kept as typed; so is a
// relative one whose first name selects no storage, and a lone name is never read as one.
TargetText read_target_text(const std::filesystem::path& root, const std::filesystem::path& home,
                            std::string_view text);

// A repository path reduced to the HOME-relative part: `path` without the root, then without
// "common/" (or a no-profile spelling) or "profiles/<name>/" when something follows; normalised.
std::filesystem::path split_repository_path(const std::filesystem::path& root,
                                            const std::filesystem::path& path);

// The storage a --profile value selects (Storage::parse), once validate_profile_name accepts it;
// its error otherwise. Reads nothing, so a profile the store lacks is selected all the same.
Result<Storage> parse_profile_option(std::string_view value);

// Fails with require_profile's "Profile '{name}' not found." when `storage` is a profile the
// store lacks; the shared and the root storage are always there.
Result<void> require_storage(const Profiles& profiles, const Storage& storage);

}  // namespace kestl::repo
