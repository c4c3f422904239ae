#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "repo/repo.hpp"
#include "util/result.hpp"

// The encrypted bundle <root>/.kestl/encrypted.gpg: an archive of the listed HOME files,
// encrypted by gpg, which asks for every passphrase itself (kestl handles none). The plain
// archive only ever exists in a private directory outside the repository, and the bundle is
// replaced whole, never written in place.
//
// Each machine keeps a record of what the bundle held when it last encrypted or decrypted it
// (secrets_record.hpp). With it, every operation below works out, entry by entry, what changed
// since then on this machine (the file in HOME) and what changed in the bundle (another machine
// encrypted): an entry changed on one side only takes that side; only an entry changed on both
// sides differently is a conflict, and each operation says who wins one. A listed entry missing
// from HOME keeps what the bundle holds for it. Whatever is replaced in HOME goes to the trash.
namespace kestl::crypto {

// Encrypts this machine's versions of `entries` into the bundle (secret add, rm and encrypt):
// this machine wins a conflict, and the bundle's version of such a file goes to the trash. An
// existing bundle is decrypted first, which proves the passphrase or key in use opens it and
// keeps the content of entries missing from HOME. In asymmetric mode without a gpg_key the key is
// chosen once (the only one, said as "Using GPG key: {uid} ({key_id})", or picked from a list)
// and saved to config.toml before anything is encrypted. Fails on an empty list with "No files
// listed in .kestl/encrypted-items". Nothing is encrypted when the bundle already holds exactly
// this machine's versions, unless `always` (secret encrypt: a new key or passphrase, say).
Result<void> encrypt_bundle(const repo::Repo& repo, const std::vector<std::string>& entries,
                            bool always = false);

// Writes the bundle's versions of the listed files into HOME (secret decrypt, import): the
// bundle wins, and each file it replaces goes to the trash first; nothing is encrypted. Only
// members that are listed entries or lie below one, plain files and directories, are written;
// others are named and left out. Fails with "No encrypted bundle found: {path}" or "gpg
// decryption failed".
Result<void> decrypt_bundle(const repo::Repo& repo);

// What refresh_before_push did.
enum class Refresh { nothing, encrypted, decrypted };

// Brings the bundle up to date before a push (sync). Nothing runs gpg unless a listed file
// changed here or the bundle changed elsewhere since this machine's record: a sync with no secret
// change asks for nothing and works without a terminal. A change on one side only is taken (this
// machine's re-encrypted, the bundle's decrypted into HOME); a file changed on both sides stops
// everything before anything changes, with an error naming the files and the ways out. Without a
// record (the machine never encrypted nor decrypted), nothing is done, and when listed files are
// present that is said. Taking the bundle's changes is only offered: when decryption fails
// (no terminal for the passphrase, say) it is said, and the push goes on with the bundle as it is.
Result<Refresh> refresh_before_push(const repo::Repo& repo);

// Loads config.toml afresh, sets gpg_key, saves it and says "GPG key saved to config: {key_id}".
Result<void> save_gpg_key(std::string_view key_id);

}  // namespace kestl::crypto
