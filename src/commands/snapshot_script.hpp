#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The bash script `kestl snapshot` writes, made from the facts gathered about the repository.
namespace kestl::commands {

// What the script is made from.
struct SnapshotFacts {
  std::string date{};                // the local date, "YYYY-MM-DD"
  std::string root{};                // the repository root as text
  std::string dest_line{};           // from snapshot_dest_line
  bool git_enabled = false;          // without git the script only creates the directory
  std::optional<std::string> url{};  // the remote to clone, unescaped; none: create the repository
  bool bundle_present = false;       // whether the script needs gpg and decrypts the secrets
};

// The text with backslash, double quote, "$" and backquote each preceded by a backslash, so that
// it stands for itself inside a double-quoted shell string. Nothing else is changed.
std::string escape_for_double_quotes(std::string_view text);

// `DEST="$HOME/{rest}"` when `root` lies inside `home` ("$HOME/" for HOME itself), otherwise
// `DEST="{root}"`; the paths escaped, without a newline.
std::string snapshot_dest_line(const std::filesystem::path& root,
                               const std::filesystem::path& home);

// A remote URL without the password of its user part, and whether there was one to leave out.
struct SharableUrl {
  std::string url;
  bool password_dropped = false;
};

// "scheme://user:password@host/…" becomes "scheme://user@host/…" ("scheme://host/…" when the user
// is empty). URLs without a password, ssh's "user@host:path" form and local paths stay as they
// are.
SharableUrl without_password(std::string_view url);

// The whole script, every line ending in a newline. Never fails.
std::string build_snapshot_script(const SnapshotFacts& facts);

}  // namespace kestl::commands
