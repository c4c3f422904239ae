#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "repo/repo.hpp"
#include "util/result.hpp"

// The encrypted bundle <root>/.kestl/encrypted.gpg: a tar archive of the listed HOME files,
// encrypted by gpg. gpg asks for every passphrase itself, on the terminal; kestl handles none.
// The plain archive only ever exists in a private directory outside the repository.
namespace kestl::crypto {

// Archives the entries (check_items first) and encrypts the archive with a passphrase (AES256)
// into the bundle. Fails with check_items' errors, "tar failed while creating archive" or
// "gpg symmetric encryption failed".
Result<void> encrypt_symmetric(const std::filesystem::path& root,
                               const std::vector<std::string>& entries,
                               const std::filesystem::path& home);

// The same for the recipient `key`. Fails first with "No GPG key configured for asymmetric
// encryption. Set [crypto].gpg_key in config.toml" when `key` is empty; gpg's failure is
// "gpg asymmetric encryption failed for recipient: {key}".
Result<void> encrypt_asymmetric(const std::filesystem::path& root,
                                const std::vector<std::string>& entries,
                                const std::filesystem::path& home, std::string_view key);

// Encrypts as the configuration's [crypto] table says. In asymmetric mode without a gpg_key, the
// key is chosen once (the only one, said as "Using GPG key: {uid} ({key_id})", or picked from a
// list) and saved to config.toml before anything is encrypted.
Result<void> encrypt_bundle(const repo::Repo& repo, const std::vector<std::string>& entries);

// Loads config.toml afresh, sets gpg_key, saves it and says "GPG key saved to config: {key_id}".
Result<void> save_gpg_key(std::string_view key_id);

// Decrypts the bundle and extracts its files into `home`, over what is there. Fails with
// "No encrypted bundle found: {path}", "gpg decryption failed" or "tar extraction failed".
Result<void> decrypt_bundle(const std::filesystem::path& root, const std::filesystem::path& home);

}  // namespace kestl::crypto
