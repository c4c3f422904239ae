#include "repo/credentials.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace kestl::repo {
namespace {

TEST(SecretHint, FirstMatchingPatternDecides) {
  struct Case {
    std::string_view rel;
    SecretHint expected;
  };
  const Case cases[] = {
      {".netrc", SecretHint::credentials},
      {".pgpass", SecretHint::credentials},
      {".aws/credentials", SecretHint::credentials},
      {".git-credentials", SecretHint::credentials},
      {".docker/config.json", SecretHint::credentials},
      // Only from HOME down.
      {"backup/.netrc", SecretHint::none},
      {".config/.aws/credentials", SecretHint::none},
      {".aws/config", SecretHint::none},
      {"certs/client.p12", SecretHint::key_bundle},
      {".ssh/client.p12", SecretHint::key_bundle},
      // Every file below .ssh/ and .gnupg/, public halves too.
      {".ssh/id_ed25519", SecretHint::key_name},
      {".ssh/id_ed25519.pub", SecretHint::key_name},
      {".ssh/config", SecretHint::key_name},
      {".gnupg/private-keys-v1.d/AB12.key", SecretHint::key_name},
      {".ssh", SecretHint::none},
      {".sshrc", SecretHint::none},
      {"work/.ssh/config", SecretHint::none},
      {".config/keys/id_rsa", SecretHint::key_name},
      {"id_ecdsa", SecretHint::key_name},
      {".config/keys/id_rsa.pub", SecretHint::none},
      {".local/share/server.pem", SecretHint::key_name},
      {".config/app/tls.key", SecretHint::key_name},
      {"notes/pub.key.pub", SecretHint::none},
      {"my_id_card.txt", SecretHint::none},
      {".config/app/keymap", SecretHint::none},
      {".bashrc", SecretHint::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    EXPECT_EQ(secret_hint(c.rel), c.expected);
  }
}

TEST(HoldsPrivateKey, FindsTheArmourLineThatOpensAKey) {
  struct Case {
    std::string content;
    bool expected;
  };
  const Case cases[] = {
      {"-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaA==\n-----END OPENSSH PRIVATE KEY-----\n",
       true},
      {"-----BEGIN RSA PRIVATE KEY-----\r\nMIIE\r\n", true},
      {"-----BEGIN EC PRIVATE KEY-----\n", true},
      {"-----BEGIN DSA PRIVATE KEY-----\n", true},
      {"-----BEGIN ENCRYPTED PRIVATE KEY-----\n", true},
      {"-----BEGIN PRIVATE KEY-----\n", true},
      {"-----BEGIN PGP PRIVATE KEY BLOCK-----\n", true},
      // A key after a certificate, as in a *.pem bundle.
      {"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n"
       "-----BEGIN PRIVATE KEY-----\nMIIE\n",
       true},
      {"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n", false},
      {"-----BEGIN PUBLIC KEY-----\n", false},
      {"-----BEGIN PGP PUBLIC KEY BLOCK-----\n", false},
      {"ssh-ed25519 AAAAC3Nz me@host\n", false},
      {"-----END RSA PRIVATE KEY-----\n", false},
      // The armour line must be whole and on one line.
      {"-----BEGIN RSA PRIVATE KEY", false},
      {"-----BEGIN RSA\nPRIVATE KEY-----\n", false},
      {"-----BEGIN NOT_A_PRIVATE KEY-----\n", false},
      {"-----BEGIN PRIVATE KEYS-----\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(holds_private_key(c.content), c.expected);
  }
}

}  // namespace
}  // namespace kestl::repo
