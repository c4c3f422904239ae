#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

// The list of sensitive files, <root>/.kestl/encrypted-items: one HOME-relative path a line.
namespace kestl::repo {

// <root>/.kestl/encrypted-items and <root>/.kestl/encrypted.gpg (the bundle). Nothing is created.
std::filesystem::path encrypted_items_path(const std::filesystem::path& root);
std::filesystem::path bundle_path(const std::filesystem::path& root);

// The entries of a list text: split at "\n" (a "\r" before it dropped), each line trimmed of
// surrounding whitespace, empty lines left out, order kept.
std::vector<std::string> parse_encrypted_items(std::string_view text);
// The entries joined by "\n" with one final "\n"; an empty list is a single "\n".
std::string render_encrypted_items(const std::vector<std::string>& entries);

// The list at `path`: empty when nothing is there; else the read error (invalid UTF-8 too).
Result<std::vector<std::string>> read_encrypted_items(const std::filesystem::path& path);
// Replaces the list at `path` with `entries`, atomically, creating its directory when missing.
Result<void> write_encrypted_items(const std::filesystem::path& path,
                                   const std::vector<std::string>& entries);
// The entries once the HOME path `from` has moved to `to`: `from` and every entry below it take
// the new place. When `from` was listed only through a directory above it, `to` is appended, as
// the file stays a secret outside that directory. No entry is listed twice. Pure.
std::vector<std::string> entries_after_move(const std::vector<std::string>& entries,
                                            std::string_view from, std::string_view to);

// Refuses an entry that does not name a place below HOME by plain names: "Invalid HOME-relative
// path in encrypted-items: {entry}" for an empty or absolute entry, one with a ".." component or
// one that starts with "./". A list that came with a clone is checked before any entry is used.
Result<void> check_entries(const std::vector<std::string>& entries);

}  // namespace kestl::repo
