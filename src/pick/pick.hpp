#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repo/managed_file.hpp"
#include "repo/repo.hpp"
#include "util/result.hpp"

// The file a command works on when the user names it loosely or not at all: the picker's list, the
// search and the desktop's file dialog.
namespace kestl::pick {

// One entry of the picker's list: the text shown and the path returned when it is chosen.
struct Candidate {
  std::string key;
  std::string value;
  bool operator==(const Candidate&) const = default;
};

// The picker's list: every scanned file under its HOME-relative path, valued with its source (of
// copies sharing a path, the one met last in `scanned`), then every regular file below a directory
// <root>/profiles/<name>/ that is not in `scanned`, as "profiles/<name>/<path>", unless a scanned
// file has that HOME-relative path or the key is taken. Sorted by key as bytes. The walk follows no
// symbolic links and reads no ignore file.
std::vector<Candidate> list_candidates(const repo::Repo& repo,
                                       const std::vector<repo::ManagedFile>& scanned);

// The path a command works on. With a target: "config" gives the configuration file's path; in
// `any_file` mode the target as an absolute path ("File does not exist: {path}" when nothing is
// there); otherwise the HOME-relative path of the managed file or of a directory holding managed
// files the target names, tried as typed and then against the current directory ("~" gives the
// empty path; "File is not managed by kestl: {target}" when nothing matches). Without a target it
// asks: in `any_file` mode through the desktop's file dialog or a "File path" prompt, returning an
// absolute path inside HOME ("Path must be inside HOME directory"); otherwise from the list of
// candidates under `title`, with a fuzzy search first when there are more than
// core.search_threshold of them, returning the chosen candidate's value ("No managed files found"
// when there are none). Leaves nothing of the list on the screen. Cancelling, a dismissed dialog
// and a list that cannot be shown give Error::cancelled(); Ctrl+C ends the process with status 130
// through the interrupt handler installed here. Scan and prompt errors are returned unchanged.
Result<std::string> pick_file(const repo::Repo& repo, std::optional<std::string_view> target,
                              std::string_view title, bool any_file);

}  // namespace kestl::pick
