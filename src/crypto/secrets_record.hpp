#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

// What this machine last agreed with the bundle on: kept per machine, outside the repository, so
// that git never carries or merges it. $XDG_STATE_HOME/kestl/secrets.json (XDG_STATE_HOME when it
// is absolute, else ~/.local/state), one record per repository root, readable by the user alone.
namespace kestl::crypto {

struct SecretsRecord {
  // Mixed into every content digest, so that a digest tells nothing about a short secret.
  std::string salt;
  // The digest of the bundle's bytes as this machine last encrypted or decrypted it.
  std::string bundle;
  // Each listed entry's plain content in that bundle, as tree_digest gives it.
  std::map<std::string, std::string> files;
};

// The state file for the user whose HOME is `home`.
std::filesystem::path secrets_state_path(const std::filesystem::path& home);

// The record of the repository at `root`, or nothing when this machine has none (a state file
// that cannot be read counts as none: the record is only ever a shortcut).
std::optional<SecretsRecord> load_record(const std::filesystem::path& state,
                                         const std::filesystem::path& root);
// Stores the record of `root`, keeping the other repositories' records.
Result<void> save_record(const std::filesystem::path& state, const std::filesystem::path& root,
                         const SecretsRecord& record);

// A fresh random salt.
Result<std::string> new_salt();

}  // namespace kestl::crypto
