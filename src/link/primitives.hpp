#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The questions every link command asks about one HOME path: where its link leads, whether that is
// its stored file, and which emptied directories can go.
namespace kestl::link {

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

// Removes the directories left empty above root/rel, bottom up, stopping at `root`, at anything
// outside `root`, and at the first directory that is not empty or cannot be listed. rmdir
// failures are ignored.
void prune_empty_parents(const std::filesystem::path& root, const std::filesystem::path& rel);

}  // namespace kestl::link
