#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/gpg.hpp"
#include "support/repository.hpp"
#include "support/sandbox.hpp"

namespace kestl::test {
namespace {

namespace stdfs = std::filesystem;

const std::string k_openssh_key =
    "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n"
    "-----END OPENSSH PRIVATE KEY-----\n";
const std::string k_netrc = "machine example.org login me password hunter2\n";

std::string refusal(const std::string& rel, const std::string& why) {
  return "Refusing to add ~/" + rel + ": " + why +
         ", which git would keep in plain text.\n\n  tip: `kestl secret add ~/" + rel +
         "` keeps it encrypted instead; --force adds it anyway";
}

std::string credential_warning(const std::string& rel) {
  return "~/" + rel + " usually holds credentials, which git keeps in plain text; `kestl secret " +
         "add ~/" + rel + "` keeps it encrypted instead";
}

class AddSecrets : public ::testing::Test {
 protected:
  AddSecrets() { EXPECT_EQ(home_.kestl({"init", "--quiet"}).status, 0); }

  stdfs::path common(const stdfs::path& rel) const { return home_.repo() / "common" / rel; }

  void expect_added(const stdfs::path& rel) const {
    SCOPED_TRACE(rel.string());
    EXPECT_TRUE(home_.is_symlink(rel));
    EXPECT_TRUE(home_.exists(common(rel)));
  }

  void expect_untouched(const stdfs::path& rel) const {
    SCOPED_TRACE(rel.string());
    EXPECT_FALSE(home_.is_symlink(rel));
    EXPECT_FALSE(home_.exists(common(rel)));
  }

  Sandbox home_;
};

TEST_F(AddSecrets, KeyInADirectoryRefusesTheWholeAddUntilForced) {
  home_.write(".bashrc", "alias ll='ls -l'\n");
  home_.write(".ssh/config", "Host *\n");
  home_.write(".ssh/id_ed25519", k_openssh_key);
  home_.write(".ssh/id_ed25519.pub", "ssh-ed25519 AAAAC3Nz me@host\n");

  for (const char* flag : {"--dry-run", "--quiet"}) {
    SCOPED_TRACE(flag);
    const RunResult r = home_.kestl({"add", flag, ".bashrc", ".ssh"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(refusal(".ssh/id_ed25519", "it holds a private key")), std::string::npos)
        << r.err;
    for (const char* rel : {".bashrc", ".ssh/config", ".ssh/id_ed25519", ".ssh/id_ed25519.pub"}) {
      expect_untouched(rel);
    }
  }

  const RunResult forced = home_.kestl({"add", "--force", ".bashrc", ".ssh"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(forced.err, "");
  for (const char* rel : {".bashrc", ".ssh/config", ".ssh/id_ed25519", ".ssh/id_ed25519.pub"}) {
    expect_added(rel);
  }
}

TEST_F(AddSecrets, OnlyKeysWhereANameSuggestsOneAreRefused) {
  const std::string cert = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
  struct Case {
    std::string rel;
    std::string content;
    std::string why;  // empty: added
  };
  const Case cases[] = {
      {".ssh/id_rsa", "-----BEGIN RSA PRIVATE KEY-----\nMIIE\n", "it holds a private key"},
      {".gnupg/backup.asc", "-----BEGIN PGP PRIVATE KEY BLOCK-----\n", "it holds a private key"},
      {".config/app/bundle.pem", cert + "-----BEGIN PRIVATE KEY-----\nMIIE\n",
       "it holds a private key"},
      {"keys/tls.key", "-----BEGIN EC PRIVATE KEY-----\n", "it holds a private key"},
      {"certs/client.p12", std::string("0\x82\x0a\x00", 4), "a PKCS#12 file holds a private key"},
      {".ssh/id_rsa.pub", "ssh-rsa AAAAB3Nza me@host\n", ""},
      {".ssh/known_hosts", "example.org ssh-ed25519 AAAAC3Nz\n", ""},
      {".config/app/cert.pem", cert, ""},
      // Other names are never read.
      {"notes/setup.txt", k_openssh_key, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    home_.write(c.rel, c.content);
    const RunResult r = home_.kestl({"add", c.rel});
    if (c.why.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      expect_added(c.rel);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(refusal(c.rel, c.why)), std::string::npos) << r.err;
      expect_untouched(c.rel);
    }
  }
}

TEST_F(AddSecrets, CredentialFilesAreAddedWithAWarningAndCanBecomeSecrets) {
  const std::vector<std::string> rels = {".netrc", ".pgpass", ".aws/credentials",
                                         ".git-credentials", ".docker/config.json"};
  std::vector<std::string> args = {"add"};
  for (const std::string& rel : rels) {
    home_.write(rel, k_netrc);
    args.push_back(rel);
  }
  const RunResult r = home_.kestl(args);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& rel : rels) {
    EXPECT_NE(r.err.find(credential_warning(rel)), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find(credential_warning(rel)), std::string::npos) << r.out;
    expect_added(rel);
  }

  GpgHome gpg(home_);
  const RunResult secret = home_.kestl({"secret", "add", "~/.netrc"});
  ASSERT_EQ(secret.status, 0) << secret.err;
  EXPECT_EQ(repo_git(home_, {"ls-files", "common/.netrc"}).out, "");
  EXPECT_EQ(home_.read(".netrc"), k_netrc);
}

TEST(AddSecretsLetThrough, NolinkAndTheSettingSilenceBothForceOnlyTheRefusal) {
  struct Case {
    std::vector<std::string> flags;
    bool setting_off;
    bool warns;
  };
  const Case cases[] = {
      {{"--force"}, false, true},
      {{"--nolink"}, false, false},
      {{}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags.empty() ? "warn_secrets = false" : c.flags.front());
    Sandbox home;
    ASSERT_EQ(home.kestl({"init", "--quiet"}).status, 0);
    if (c.setting_off) {
      home.write(home.config_path(), "[core]\nwarn_secrets = false\n");
    }
    home.write(".ssh/id_ed25519", k_openssh_key);
    home.write(".netrc", k_netrc);
    std::vector<std::string> args = {"add", ".ssh", ".netrc"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const RunResult r = home.kestl(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find(credential_warning(".netrc")) != std::string::npos, c.warns) << r.err;
    EXPECT_EQ(home.read(home.repo() / "common/.ssh/id_ed25519"), k_openssh_key);
  }
}

}  // namespace
}  // namespace kestl::test
