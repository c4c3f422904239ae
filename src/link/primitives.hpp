#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "repo/managed_file.hpp"
#include "util/result.hpp"

namespace kestl::link {

// One managed file as the primitives see it: where its link lives in HOME, where it is stored,
// and the HOME-relative text shown in warnings.
struct LinkItem {
  std::filesystem::path home_path;
  std::filesystem::path source;
  std::string display;
};

// The item for `file` under the HOME directory `home`.
LinkItem link_item(const std::filesystem::path& home, const repo::ManagedFile& file);

// The absolute, lexically normalised path the link's content names (relative content is taken
// from the link's directory), or nothing when `link` is not a readable symbolic link.
std::optional<std::filesystem::path> resolve_link_target(const std::filesystem::path& link);

// Whether the link names `expected`: component by component, or else once both are canonicalised
// by the system. False on any failure.
bool link_points_to(const std::filesystem::path& link, const std::filesystem::path& expected);

// Whether the link names `expected` component by component, with no canonicalisation.
bool link_points_exactly_to(const std::filesystem::path& link,
                            const std::filesystem::path& expected);

// home/rel as text, joined without building a std::filesystem::path, which would split itself into
// components: loops over every managed file call this.
std::string join_home(const std::filesystem::path& home, std::string_view rel);

// What occupies a HOME path compared with the file it should link to.
enum class LinkState {
  linked,          // a symbolic link that link_points_to the source
  missing_link,    // nothing there (or nothing that can be examined)
  broken_symlink,  // a symbolic link to anything else, dangling ones included
  not_a_symlink,   // a file, directory or other object that is not a link
};

// The state of the HOME path home/rel for `source`: one readlink, and for a link the checks of
// link_points_to. The texts are taken as they are: this runs for every managed file.
LinkState link_state(const std::filesystem::path& home, std::string_view rel,
                     std::string_view source);

// The state's key text: "linked", "missing_link", "broken_symlink" or "not_a_symlink".
std::string_view to_string(LinkState state);

// What place_link found at the link's path.
enum class PlacedLink { created, already_correct, occupied };

// Makes `link` a symbolic link to `source` after creating its missing parents: a link that
// points elsewhere is replaced, one that already leads to `source` (link_points_to) is kept, and
// anything else there stays untouched (occupied). Errors name the path: "Failed to create
// directory: {dir}", "Failed to read metadata of {link}", "Failed to remove symlink: {link}" or
// "Failed to create symlink: {link}", over the OS error.
Result<PlacedLink> place_link(const std::filesystem::path& link,
                              const std::filesystem::path& source);

// Unlinks the item's HOME path when it is a symbolic link (wherever it points). A missing path is
// fine; anything else stays and gives the warning "{display} is not a symlink".
Result<void> remove_home_link(const LinkItem& item);

// Moves the source back to the HOME path, replacing its link and creating its parents (0777
// before the umask), with fs::move's fallback across file systems. Refuses, changing nothing,
// when something other than a link occupies the HOME path.
Result<void> restore_file(const LinkItem& item);

// Removes the HOME link, then the source if it exists: erased with `purge` (a directory with its
// contents), otherwise moved to the trash. A source already gone is fine.
Result<void> delete_managed_file(const LinkItem& item, bool purge);

// Removes the directories left empty above root/rel, bottom up, stopping at `root`, at anything
// outside `root`, and at the first directory that is not empty or cannot be listed. rmdir
// failures are ignored.
void prune_empty_parents(const std::filesystem::path& root, const std::filesystem::path& rel);

}  // namespace kestl::link
