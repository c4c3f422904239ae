#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

// The profiles the repository knows and the active one, kept in .kestl/profiles.json, and the
// rules a profile's name must follow.
namespace kestl::repo {

// One profile of the store.
struct ProfileDef {
  std::optional<std::string> description;
  bool operator==(const ProfileDef&) const = default;
};

// The document <root>/.kestl/profiles.json: the known profiles and the active one. `active` may
// name a profile the map lacks; readers use it as it is.
struct Profiles {
  std::optional<std::string> active;
  // Keyed by the exact name; kept sorted by bytes so that saved files are stable.
  std::map<std::string, ProfileDef> profiles;
  bool operator==(const Profiles&) const = default;
};

// The profile store of the repository at `root`. A missing (or unqueryable) file is the empty
// document. Fails with "Failed to read profiles file" (also for bytes that are not UTF-8) or
// "Failed to parse profiles file" (with line and column, or with "`active` in {file} is not a
// valid profile name" or "Profile `{name}` in {file} is not a valid profile name" over
// validate_profile_name's error for an active name that is not empty or a profile's name that
// fails it). Creates nothing.
Result<Profiles> load_profiles(const std::filesystem::path& root);

// The document in the text of a profiles.json, in its current form or the older array form
// [active, profiles]. Members nobody knows are ignored, and null reads as absent. Fails with
// "Failed to parse profiles file" over json::parse's error for the store's shape. The names are
// not checked here: load_profiles does that.
Result<Profiles> parse_profiles(std::string_view text);

// Replaces the store with `profiles`, atomically: two-space indentation, "active" then
// "profiles", "description": null when absent, no final newline. Fails with the plain error when
// .kestl cannot be created, "Failed to serialize profiles" when a text is not UTF-8, and "Failed
// to write profiles file" otherwise.
Result<void> save_profiles(const std::filesystem::path& root, const Profiles& profiles);

// Succeeds for a name that is one UTF-8 path component without surrounding Unicode whitespace
// ("no-profile" and its spellings pass); else "Invalid profile name '{name}'. Use a single name
// without path separators."
Result<void> validate_profile_name(std::string_view name);

// validate_profile_name, then refuses every name Storage::parse reads as another storage than a
// profile ("common", "default", "no profile", "no-profile" and "no_profile") with "'{name}' is a
// reserved name and cannot be used for a profile."
Result<void> check_new_profile_name(std::string_view name);

// check_new_profile_name, then refuses a name whose storage directory the scan or git would never
// look into: one the scan passes over (".git", ".github", ".kestl") or one git refuses to track
// (".git" in any letter case, also with trailing dots, and its short name "git~1"), with
// "'{name}' cannot be used for a profile: kestl or git would never see the files stored in it."
// Applies to the names new profiles get; existing profiles keep theirs.
Result<void> check_created_profile_name(std::string_view name);

// Fails with "Profile '{name}' not found." unless `name` is a profile of the store.
Result<void> require_profile(const Profiles& profiles, std::string_view name);

}  // namespace kestl::repo
