#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "repo/repo.hpp"
#include "util/result.hpp"

// The group store: <root>/.kestl/groups.json.
namespace kestl::repo {

// A group's members: HOME-relative path texts, ordered by bytes, each once.
using GroupMembers = std::set<std::string>;

// The document <root>/.kestl/groups.json: named lists of HOME paths.
struct Groups {
  // Keyed by the exact name; kept sorted by bytes so that saved files are stable.
  std::map<std::string, GroupMembers> groups;
  bool operator==(const Groups&) const = default;
};

// A member text in its one form: "~", "~/…", "$HOME", "$HOME/…" and absolute paths are expanded;
// a path in the repository (under the root, or starting with common/, a no-profile spelling or
// profiles/<name>/) loses the root and the storage; an absolute path inside HOME becomes relative
// to it. Always valid UTF-8 (ill-formed bytes become U+FFFD). A text that leads out of HOME keeps
// that form (an absolute path elsewhere, or a relative one starting with ".."), so
// member_inside_home tells it apart.
std::string normalize_member(const Repo& repo, std::string_view text);

// Whether a normalised member names a path strictly inside HOME: relative, not empty and without
// "..". Only such members are ever linked or unlinked.
bool member_inside_home(std::string_view member);

// The groups of the repository, every member normalised. A missing (or unqueryable) file is the
// empty document. Fails with "Failed to read groups file" (also for bytes that are not UTF-8) or
// "Failed to parse groups file" (with line and column). Creates <root>/.kestl on the way.
Result<Groups> load_groups(const Repo& repo);

// Replaces the store with `groups`, atomically: two-space indentation, one member per line, []
// for an empty group, no final newline. Fails with "Failed to create groups directory",
// "Failed to serialize groups" when a text is not UTF-8, or "Failed to write groups file".
Result<void> save_groups(const Repo& repo, const Groups& groups);

}  // namespace kestl::repo
