#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "util/result.hpp"

// Staging for the commits kestl makes. The registered secrets (.kestl/encrypted-items) reach git
// only inside the encrypted bundle, so their stored copies are kept out of the index wherever a
// command has put them: a move, a profile change or a restore into common/ gives them new places.
namespace kestl::git {

// The places, relative to `root`, where a copy of one of `entries` exists (not following a final
// link): common/<entry>, profiles/<name>/<entry> for every directory in profiles/ (the older
// layouts' places among them) and <entry> at the root, unless its first name is one the
// repository keeps for itself (common, profiles, .git, .kestl, .gitignore, .kestlignore). The
// entries are checked with repo::check_entries first. Fails with "Cannot use {link_refusal}"
// when common/, profiles/ or a directory in it is a symbolic link: the copies would lie wherever
// it points.
Result<std::vector<std::string>> stored_copies(const std::filesystem::path& root,
                                               const std::vector<std::string>& entries);

// Those of `copies` that git tracks, themselves or a file below them, found with one
// "git ls-files" call reading the paths literally; none, without starting git, when `copies` is
// empty.
Result<std::vector<std::string>> tracked_copies(const std::filesystem::path& root,
                                                const std::vector<std::string>& copies);

// Adds to <root>/.gitignore a line for each of `copies` that has none (repo::literal_pattern),
// replacing the file atomically once; writes nothing when every line is there. Fails with "Cannot
// use {link_refusal}" when .gitignore is a symbolic link.
Result<void> ignore_copies(const std::filesystem::path& root,
                           const std::vector<std::string>& copies);

// "git rm -r --cached" of `copies` (read literally), which stay on disk; nothing when empty.
// Fails with "git rm --cached failed: {stderr}".
Result<void> untrack(const std::filesystem::path& root, const std::vector<std::string>& copies);

// Stages every change ("git add -A") while the stored copies of the listed secrets get their
// .gitignore lines and leave the index. Without a list, or with an empty one, this is "git add -A"
// alone. Fails with the first failing step's message.
Result<void> stage_all(const std::filesystem::path& root);

}  // namespace kestl::git
