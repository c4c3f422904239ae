#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

// gpg for tests that encrypt: a private keyring per sandbox that never asks for a passphrase, and a
// stand-in for what a real gpg cannot be made to do on demand (fail, hang, report its pid).
namespace kestl::test {

// A gpg home of its own for a sandbox's runs (GNUPGHOME under the sandbox's root). gpg takes
// every passphrase from a file through loopback pinentry, so nothing is ever asked and the
// program's own gpg arguments stay as they are; keys generated here have no passphrase. The agent
// this home started is stopped at the end.
class GpgHome {
 public:
  explicit GpgHome(Sandbox& box, const std::string& passphrase = "correct horse")
      : box_(box), dir_(box.root() / "gnupg") {
    std::filesystem::create_directories(dir_);
    ::chmod(dir_.c_str(), 0700);
    box.write(dir_ / "passphrase", passphrase + "\n");
    box.write(dir_ / "gpg-agent.conf", "allow-loopback-pinentry\n");
    box.write(dir_ / "gpg.conf",
              "pinentry-mode loopback\npassphrase-file " + (dir_ / "passphrase").string() + "\n");
    box.set_env("GNUPGHOME", dir_.string());
  }
  ~GpgHome() { box_.run({"gpgconf", "--kill", "gpg-agent"}); }
  GpgHome(const GpgHome&) = delete;
  GpgHome& operator=(const GpgHome&) = delete;

  // Generates a secret key without a passphrase for `uid` and returns its long key ID.
  std::string generate_key(const std::string& uid) {
    const RunResult made = box_.run({"gpg", "--batch", "--passphrase", "", "--quick-gen-key", uid,
                                     "future-default", "default", "never"});
    EXPECT_EQ(made.status, 0) << made.err;
    const RunResult listed =
        box_.run({"gpg", "--list-secret-keys", "--keyid-format", "LONG", "--with-colons", uid});
    // The key ID is field 5 of the "sec" record.
    const std::size_t sec = listed.out.find("sec:");
    std::size_t start = sec;
    for (int field = 1; field < 5 && start != std::string::npos; ++field) {
      start = listed.out.find(':', start + 1);
    }
    if (sec == std::string::npos || start == std::string::npos) {
      ADD_FAILURE() << "no key listed for " << uid << ": " << listed.out << listed.err;
      return "";
    }
    return listed.out.substr(start + 1, listed.out.find(':', start + 1) - start - 1);
  }

 private:
  Sandbox& box_;
  std::filesystem::path dir_;
};

// Puts first on the sandbox's PATH a gpg that answers --version and otherwise runs `body`.
inline void stand_in_gpg(Sandbox& home, const std::string& body) {
  const std::filesystem::path bin = home.root() / "bin";
  home.write(bin / "gpg", "#!/bin/sh\ncase \"$1\" in --version) exit 0 ;; esac\n" + body);
  ::chmod((bin / "gpg").c_str(), 0755);
  home.set_env("PATH", bin.string() + ":" + home.env().at("PATH"));
}

}  // namespace kestl::test
