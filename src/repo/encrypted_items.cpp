/*
 * Reads, writes and edits the list of sensitive HOME-relative paths in a repository's control
 * directory. Text is turned into entries by parse_encrypted_items and back by
 * render_encrypted_items, with the read and write functions adding file access, while
 * entries_after_move and check_entries work on the parsed vector alone.
 */
#include "repo/encrypted_items.hpp"

#include <algorithm>
#include <utility>

#include "repo/paths.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::repo {
namespace {

namespace stdfs = std::filesystem;

// Whether `entry` names a place below HOME by plain names: not empty, not absolute, no ".."
// component and no leading "." one. Repeated separators and a "." further on change nothing, as
// for any path.
bool is_plain_relative(std::string_view entry) {
  if (entry.empty() || entry.front() == '/') {
    return false;
  }
  // Splitting makes ".." match only as a whole component: "a..b" passes while "a/../b" is refused.
  const std::vector<std::string> names = text::split(entry, '/');
  return names.front() != "." && std::find(names.begin(), names.end(), "..") == names.end();
}

}  // namespace

stdfs::path encrypted_items_path(const stdfs::path& root) {
  return root / ".kestl" / "encrypted-items";
}

stdfs::path bundle_path(const stdfs::path& root) {
  return root / ".kestl" / "encrypted.gpg";
}

std::vector<std::string> parse_encrypted_items(std::string_view text) {
  std::vector<std::string> entries;
  for (const std::string& line : text::split(text, '\n')) {
    std::string_view kept = line;
    // A CRLF file leaves "\r" on each split line; it is dropped before trimming.
    if (kept.ends_with('\r')) {
      kept.remove_suffix(1);
    }
    kept = text::trim(kept);
    if (!kept.empty()) {
      entries.emplace_back(kept);
    }
  }
  return entries;
}

std::string render_encrypted_items(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) {
    // A separator goes before every entry but the first, so {"a", "b"} gives "a\nb", and the final
    // newline is added once on return.
    text += (text.empty() ? "" : "\n") + entry;
  }
  return text + "\n";
}

Result<std::vector<std::string>> read_encrypted_items(const stdfs::path& path) {
  // Asking for the kind first turns a missing list into an empty one; every other kind goes on to
  // read_text and its errors.
  KESTL_TRY_ASSIGN(const fs::FileKind kind, fs::kind_of(path));
  if (kind == fs::FileKind::missing) {
    return std::vector<std::string>{};
  }
  KESTL_TRY_ASSIGN(const std::string text, fs::read_text(path));
  return parse_encrypted_items(text);
}

Result<void> write_encrypted_items(const stdfs::path& path,
                                   const std::vector<std::string>& entries) {
  KESTL_TRY(fs::create_directories(path.parent_path()));
  return fs::write_atomic(path, render_encrypted_items(entries));
}

std::vector<std::string> entries_after_move(const std::vector<std::string>& entries,
                                            std::string_view from, std::string_view to) {
  std::vector<std::string> moved;
  const auto add = [&moved](std::string entry) {
    if (std::find(moved.begin(), moved.end(), entry) == moved.end()) {
      moved.push_back(std::move(entry));
    }
  };
  bool was_listed = false;
  for (const std::string& entry : entries) {
    // True when `from` lies at or below the entry. For example {".ssh"} with `from` ".ssh/id"
    // counts as listed, and ".ssh" itself is kept unchanged.
    was_listed = was_listed || path_starts_with(from, entry);
    add(path_starts_with(entry, from) ? std::string(to) + entry.substr(from.size()) : entry);
  }
  const auto covers_to = [to](const std::string& entry) { return path_starts_with(to, entry); };
  // For `to` ".config/id" nothing kept covers it, so it is appended; for ".ssh/id2" the kept
  // ".ssh" covers it. An exactly listed `from` was rewritten to `to` above.
  if (was_listed && std::none_of(moved.begin(), moved.end(), covers_to)) {
    add(std::string(to));
  }
  return moved;
}

Result<void> check_entries(const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    if (!is_plain_relative(entry)) {
      return Error("Invalid HOME-relative path in encrypted-items: " + entry);
    }
  }
  return {};
}

}  // namespace kestl::repo
