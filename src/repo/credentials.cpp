#include "repo/credentials.hpp"

#include <string_view>

namespace kestl::repo {
namespace {

// How a pattern meets a HOME-relative path.
enum class Match {
  path,         // the whole path
  below,        // a directory the path lies in, from HOME down
  name_prefix,  // the start of the file name
  name_suffix,  // the end of the file name
};

struct Pattern {
  std::string_view text;
  Match match;
  SecretHint hint;
};

// Tried in order; the first that matches decides.
constexpr Pattern k_patterns[] = {
    {".netrc", Match::path, SecretHint::credentials},
    {".pgpass", Match::path, SecretHint::credentials},
    {".aws/credentials", Match::path, SecretHint::credentials},
    {".git-credentials", Match::path, SecretHint::credentials},
    {".docker/config.json", Match::path, SecretHint::credentials},
    // PKCS#12 is binary and its key bag is usually encrypted, so the content would tell nothing.
    {".p12", Match::name_suffix, SecretHint::key_bundle},
    {".ssh", Match::below, SecretHint::key_name},
    {".gnupg", Match::below, SecretHint::key_name},
    // ssh-keygen's public halves, which sit beside id_* keys.
    {".pub", Match::name_suffix, SecretHint::none},
    {"id_", Match::name_prefix, SecretHint::key_name},
    {".pem", Match::name_suffix, SecretHint::key_name},
    {".key", Match::name_suffix, SecretHint::key_name},
};

// The labels of the armour lines that open a private key, each also with words before it
// ("RSA PRIVATE KEY", "OPENSSH PRIVATE KEY").
constexpr std::string_view k_key_labels[] = {"PRIVATE KEY", "PGP PRIVATE KEY BLOCK"};
constexpr std::string_view k_armour_begin = "-----BEGIN ";
constexpr std::string_view k_armour_dashes = "-----";

bool matches(const Pattern& pattern, std::string_view rel, std::string_view name) {
  switch (pattern.match) {
    case Match::path:
      return rel == pattern.text;
    case Match::below:
      return rel.size() > pattern.text.size() && rel.starts_with(pattern.text) &&
             rel[pattern.text.size()] == '/';
    case Match::name_prefix:
      return name.starts_with(pattern.text);
    case Match::name_suffix:
      return name.ends_with(pattern.text);
  }
  return false;
}

bool is_key_label(std::string_view label) {
  for (const std::string_view key : k_key_labels) {
    if (label == key || (label.size() > key.size() && label.ends_with(key) &&
                         label[label.size() - key.size() - 1] == ' ')) {
      return true;
    }
  }
  return false;
}

}  // namespace

SecretHint secret_hint(std::string_view rel) {
  const std::size_t slash = rel.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  for (const Pattern& pattern : k_patterns) {
    if (matches(pattern, rel, name)) {
      return pattern.hint;
    }
  }
  return SecretHint::none;
}

bool holds_private_key(std::string_view content) {
  for (std::size_t at = content.find(k_armour_begin); at != std::string_view::npos;
       at = content.find(k_armour_begin, at + 1)) {
    const std::size_t label_at = at + k_armour_begin.size();
    const std::size_t end = content.find(k_armour_dashes, label_at);
    if (end == std::string_view::npos) {
      return false;
    }
    const std::string_view label = content.substr(label_at, end - label_at);
    if (label.find('\n') == std::string_view::npos && is_key_label(label)) {
      return true;
    }
  }
  return false;
}

}  // namespace kestl::repo
