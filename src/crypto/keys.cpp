/*
 * Finds gpg and reads its colon listings. list_secret_keys and key_ids_of run gpg through
 * process::run and hand its decoded standard output to the pure parsers parse_secret_keys and
 * parse_key_ids, which split records on newlines and fields on colons.
 */
#include "crypto/keys.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "util/process.hpp"
#include "util/text.hpp"

namespace kestl::crypto {
namespace {

// Field `n` (counted from 1) of a colon record, or the empty text when it has fewer.
std::string field(const std::vector<std::string>& fields, std::size_t n) {
  // `n` must be at least 1; for a record of 4 fields, n = 5 gives the empty text, which the
  // callers treat as absent.
  return fields.size() >= n ? fields[n - 1] : std::string();
}

}  // namespace

bool gpg_available() {
  const Result<process::ProcessResult> ran = process::run({.argv = {"gpg", "--version"}});
  return ran && ran->ok();
}

std::vector<GpgKey> parse_secret_keys(std::string_view listing) {
  std::vector<GpgKey> keys;
  std::string current;
  bool named = false;
  for (std::string line : text::split(listing, '\n')) {
    // Strips a carriage return so that CRLF listings give the same last field as LF ones.
    if (line.ends_with('\r')) {
      line.pop_back();
    }
    const std::vector<std::string> fields = text::split(line, ':');
    const std::string& type = fields.front();
    // A key with no ID in field 5 leaves `current` empty, so its uid records are skipped; `named`
    // limits each key to its first non-empty user ID.
    if (type == "sec" || type == "sec#") {
      current = field(fields, 5);
      named = false;
    } else if (type == "uid" && !current.empty() && !named) {
      if (std::string uid = field(fields, 10); !uid.empty()) {
        keys.push_back(GpgKey{current, std::move(uid)});
        named = true;
      }
    }
  }
  // The first occurrence of each key ID wins and listing order is kept.
  std::vector<GpgKey> unique;
  for (GpgKey& key : keys) {
    const bool seen = std::any_of(unique.begin(), unique.end(),
                                  [&](const GpgKey& kept) { return kept.key_id == key.key_id; });
    if (!seen) {
      unique.push_back(std::move(key));
    }
  }
  return unique;
}

std::vector<std::string> parse_key_ids(std::string_view listing) {
  std::vector<std::string> ids;
  for (const std::string& line : text::split(listing, '\n')) {
    const std::vector<std::string> fields = text::split(line, ':');
    if ((fields.front() == "pub" || fields.front() == "sub") && !field(fields, 5).empty()) {
      ids.push_back(field(fields, 5));
    }
  }
  return ids;
}

// The `--` keeps a `key` that begins with a dash from being read as an option; only a gpg that
// cannot start is an error here.
Result<std::vector<std::string>> key_ids_of(std::string_view key) {
  KESTL_TRY_ASSIGN(const process::ProcessResult listed,
                   process::run({.argv = {"gpg", "--batch", "--list-keys", "--keyid-format", "LONG",
                                          "--with-colons", "--", std::string(key)}}));
  // A gpg that runs but exits with failure, as for an unknown key, gives an empty list rather than
  // an error.
  return listed.ok() ? parse_key_ids(text::to_utf8_lossy(listed.out)) : std::vector<std::string>{};
}

Result<std::vector<GpgKey>> list_secret_keys() {
  KESTL_TRY_ASSIGN(const process::ProcessResult listed,
                   process::run({.argv = {"gpg", "--list-secret-keys", "--keyid-format", "LONG",
                                          "--with-colons"}}));
  if (!listed.ok()) {
    return Error("gpg --list-secret-keys failed: " + text::to_utf8_lossy(listed.err));
  }
  return parse_secret_keys(text::to_utf8_lossy(listed.out));
}

}  // namespace kestl::crypto
