#pragma once

#include <cstddef>
#include <string_view>

// What a file's place in HOME and its first bytes say about secrets in it, so that add can stop a
// private key, or point out a credential file, before git gets it in plain text.
namespace kestl::repo {

// What a HOME-relative path suggests about its file.
enum class SecretHint {
  none,         // nothing: the content is never looked at
  key_name,     // a place or name private keys go by: holds_private_key on the content decides
  key_bundle,   // a PKCS#12 bundle (*.p12): binary, and it always holds a private key
  credentials,  // a well-known credential file such as .netrc or .aws/credentials
};

// The hint for `rel`, a HOME-relative path text with "/" between its components. Pure: it looks
// at the text alone. The first pattern that matches decides: the credential files, *.p12, any
// file below .ssh/ or .gnupg/, then names id_* (but *.pub), *.pem and *.key.
SecretHint secret_hint(std::string_view rel);

// How much of a file's start holds_private_key is given: a key's armour line opens the file, or
// follows a certificate or two in a *.pem bundle.
inline constexpr std::size_t k_key_prefix_size = std::size_t{64} * 1024;

// Whether `content` holds the armour line that opens a private key: PEM's
// "-----BEGIN <label> PRIVATE KEY-----" (RSA, EC, DSA, ENCRYPTED, OPENSSH, or no label) or
// "-----BEGIN PGP PRIVATE KEY BLOCK-----", the whole line within the content.
bool holds_private_key(std::string_view content);

}  // namespace kestl::repo
