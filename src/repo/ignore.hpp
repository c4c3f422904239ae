#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repo/gitignore.hpp"
#include "util/result.hpp"

// The .kestlignore pattern store: adding, removing and listing lines, and reading them into a
// matcher. Matching paths against the patterns is the business of repo/gitignore.hpp.
namespace kestl::repo {

// <root>/.kestlignore.
std::filesystem::path ignore_file_path(const std::filesystem::path& root);

// The patterns of <root>/.kestlignore as a matcher; none when the file is missing or cannot be
// read. Anything but a regular file (a FIFO would block the read) counts as unreadable.
GitignoreMatcher ignore_matcher(const std::filesystem::path& root);
// The same for the repository root open as the directory `root_fd`.
GitignoreMatcher ignore_matcher_at(int root_fd);

// Appends the trimmed pattern as a line of its own unless a line already equals it once trimmed
// (then nothing is written). Creates the file when missing; the file is replaced atomically.
// Fails with "Pattern cannot be empty", or "Failed to read .kestlignore" / "Failed to write
// .kestlignore" with the OS error as cause.
Result<void> add_ignore_pattern(const std::filesystem::path& root, std::string_view pattern);

// `content` with `line` appended as a line of its own (after a newline when the content lacks a
// final one), or nothing when a line already equals it once trimmed.
std::optional<std::string> with_line_added(std::string_view content, std::string_view line);

// Removes every line equal to the trimmed pattern once trimmed, keeping the other lines
// unchanged. Fails with ".kestlignore does not exist", "Pattern '{pattern}' not found in
// .kestlignore" (the trimmed pattern), or the read and write errors of add_ignore_pattern.
Result<void> remove_ignore_pattern(const std::filesystem::path& root, std::string_view pattern);

// The patterns in file order, each trimmed, without blank lines and "#" comments. A missing
// file gives none. Fails with "Failed to read .kestlignore" and the OS error as cause.
Result<std::vector<std::string>> list_ignore_patterns(const std::filesystem::path& root);

// `path` as pattern text that git reads literally: "\\", "*", "?" and "[" escaped, and a leading
// "!" or "#" and a trailing space as well. With a "/" inside it matches that path from the ignore
// file's directory; a single name matches at any depth.
std::string literal_pattern(std::string_view path);

// The pattern that ignores exactly the file at HOME-relative `rel` in every storage:
// glob characters escaped, and "**/" in front of a nested path so that it also matches below
// common/ and profiles/<name>/ (a pattern with an inner slash is anchored to the root).
std::string pattern_for_file(std::string_view rel);

// The text's lines: split at each "\n", a "\r" just before it dropped, no empty last line after
// a final "\n". Pure.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace kestl::repo
