#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "util/result.hpp"

// The places in the repository that hold stored files, as one type, so that no command spells out
// "common" or "profiles/<name>" itself.
namespace kestl::repo {

// The directories below the repository root that hold storages: common/ for the shared files
// and profiles/<name>/ for each profile.
inline constexpr std::string_view k_common_dir = "common";
inline constexpr std::string_view k_profiles_dir = "profiles";

// Where older versions kept the shared files and the root's files, relative to the root. Files
// there are still found, but nothing is stored there any more.
inline constexpr std::string_view k_legacy_common_dir = "profiles/common";
inline constexpr std::string_view k_legacy_root_dir = "profiles/default";

// One place files are stored in: the shared no-profile storage (common/), a profile's storage
// (profiles/<name>/), or the repository root, where the layout that predates profiles kept them.
class Storage {
 public:
  enum class Kind : std::uint8_t { no_profile, profile, root };

  // The names the scan and the commands keep for the two storages that are not profiles.
  static constexpr std::string_view k_no_profile_name = "common";
  static constexpr std::string_view k_root_name = "default";

  static Storage no_profile();
  static Storage root();

  // The storage a stored name stands for, as the scan names storages: "common" is the shared
  // storage, "default" the root, any other text the profile of that name, taken as given.
  static Storage named(std::string_view name);

  // The storage a user-typed selector chooses: "no-profile", "no profile" and "no_profile" choose
  // the shared storage; any other text is read as named() reads it.
  static Storage parse(std::string_view selector);

  Kind kind() const { return kind_; }
  bool is_profile() const { return kind_ == Kind::profile; }
  bool is_root() const { return kind_ == Kind::root; }

  // "common", "default" or the profile's name: what ManagedFile::profile holds and what messages
  // and commit messages name.
  const std::string& name() const { return name_; }

  // <root>/common, <root>/profiles/<name> or <root> itself. Creates nothing.
  std::filesystem::path directory(const std::filesystem::path& root) const;

  // The first symbolic link on the way from `root` to directory(root) (profiles/ or the storage's
  // own directory), or nothing. A walk or a move through it would act wherever it points, which a
  // cloned repository can make anywhere; the root storage has none.
  std::optional<std::filesystem::path> link_on_way(const std::filesystem::path& root) const;

  // directory(root), or "Cannot use {link}: ..." (link_refusal) when link_on_way finds a link.
  Result<std::filesystem::path> directory_to_change(const std::filesystem::path& root) const;

  // The storage's place relative to the root, ready for a rel to be appended: "common/",
  // "profiles/<name>/" or "".
  std::string prefix() const;

  // The name in the PROFILE column of the listings: "no profile" for the shared storage, else
  // name() as valid UTF-8.
  std::string listing_name() const;

  // The name as a selector spells it: "no-profile" for the shared storage, else name().
  std::string selector_name() const;

  // `rel` as the profile commands show it inside the repository: "no-profile/<rel>" for the
  // shared storage, "profiles/<name>/<rel>" for a profile, and `rel` alone for the root.
  std::string display_path(const std::filesystem::path& rel) const;

  bool operator==(const Storage&) const = default;

 private:
  Storage(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

  Kind kind_;
  std::string name_;
};

// Why nothing behind `link`, a symbolic link inside the repository at `root`, is used: "{link
// relative to the root}: it is a symbolic link, and kestl never follows a link out of the
// repository."
std::string link_refusal(const std::filesystem::path& root, const std::filesystem::path& link);

// "Cannot use {link_refusal}": the error for a symbolic link met where kestl would go through it.
Error link_refused(const std::filesystem::path& root, const std::filesystem::path& link);

// Fails with "Cannot use {link_refusal}" when a directory on the way from `root` to `path`, a
// path below it, is a symbolic link: whatever is reached through it may lie outside the
// repository. `path` itself may be a link (a stored link).
Result<void> check_reached_directly(const std::filesystem::path& root,
                                    const std::filesystem::path& path);

// A storage written at the start of a repository path, and how many of its names select it.
struct LeadingStorage {
  Storage storage;
  std::size_t names;
};

// The storage the leading names of a repository path select: "common" or a no-profile spelling
// (one name), or "profiles" and a selector read by Storage::parse (two names). Nothing for any
// other first name, or for "profiles" with no name after it.
std::optional<LeadingStorage> leading_storage(std::span<const std::filesystem::path> names);

}  // namespace kestl::repo
