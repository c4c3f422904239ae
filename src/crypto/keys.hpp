#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

// gpg itself and the secret keys it offers.
namespace kestl::crypto {

// A secret key offered for public-key encryption.
struct GpgKey {
  std::string key_id;  // the long key ID
  std::string uid;     // the key's first non-empty user ID
  bool operator==(const GpgKey&) const = default;
};

// Whether "gpg --version" starts and exits with status 0.
bool gpg_available();

// The keys of gpg's colon listing `listing`: a "sec" or "sec#" record starts a key (field 5 is its
// ID), and the first "uid" record after it with a non-empty field 10 gives its user ID. Later
// keys with an ID already seen are left out; the order is kept.
std::vector<GpgKey> parse_secret_keys(std::string_view listing);

// The secret keys gpg holds, read from "gpg --list-secret-keys --keyid-format LONG
// --with-colons". Fails when gpg cannot be started (the system's error) or with
// "gpg --list-secret-keys failed: {stderr}".
Result<std::vector<GpgKey>> list_secret_keys();

// The long key IDs of the primary keys and subkeys in gpg's colon listing of public keys: field
// 5 of each "pub" and "sub" record, in listing order.
std::vector<std::string> parse_key_ids(std::string_view listing);

// The long key IDs (primary key and subkeys) of the public key `key` names, from "gpg
// --list-keys --with-colons"; empty when gpg knows no such key.
Result<std::vector<std::string>> key_ids_of(std::string_view key);

}  // namespace kestl::crypto
