#include <sys/stat.h>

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

// A sandbox with a repository and a private gpg home, where secrets are registered.
class SecretMove : public ::testing::Test {
 protected:
  SecretMove() {
    EXPECT_EQ(home_.kestl({"init", "--quiet"}).status, 0);
    home_.mkdir(home_.root() / "run");
    ::chmod((home_.root() / "run").c_str(), 0700);
    home_.set_env("XDG_RUNTIME_DIR", (home_.root() / "run").string());
    trash_in_sandbox(home_);
  }

  std::string list() const { return home_.read(home_.repo() / ".kestl/encrypted-items"); }
  std::string history() { return repo_git(home_, {"log", "-p", "--all"}).out; }
  std::string index() { return repo_git(home_, {"ls-files"}).out; }
  std::string ignore_file() const {
    return home_.exists(home_.repo() / ".gitignore") ? home_.read(home_.repo() / ".gitignore") : "";
  }

  Sandbox home_;
  GpgHome gpg_{home_};
};

// A directory registered after kestl has stored (and committed) it leaves git's index as a
// whole; when gpg fails first, nothing at all has changed.
TEST_F(SecretMove, SecretAddOfAManagedDirectoryUntracksItAllOrChangesNothing) {
  home_.write(".ssh/id_ed25519", "PRIVATE KEY\n");
  home_.write(".ssh/config", "Host *\n");
  ASSERT_EQ(home_.kestl({"add", ".ssh"}).status, 0);
  const std::string tracked = index();
  ASSERT_NE(tracked.find("common/.ssh/id_ed25519"), std::string::npos);
  const std::string ignored = ignore_file();
  const std::string path = home_.env().at("PATH");

  stand_in_gpg(home_, "exit 2\n");
  RunResult r = home_.kestl({"secret", "add", "~/.ssh"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: gpg symmetric encryption failed\n");
  EXPECT_FALSE(home_.exists(home_.repo() / ".kestl/encrypted-items"));
  EXPECT_EQ(ignore_file(), ignored);
  EXPECT_EQ(index(), tracked);
  EXPECT_EQ(repo_git(home_, {"status", "--porcelain"}).out, "");

  home_.set_env("PATH", path);
  r = home_.kestl({"secret", "add", "~/.ssh"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "\u2139 Added to .kestl/encrypted-items: .ssh\n"
            "\u2714 Encrypted bundle updated\n");
  EXPECT_EQ(list(), ".ssh\n");
  EXPECT_EQ(ignore_file(), ignored + "common/.ssh\n");
  EXPECT_EQ(index().find("common/.ssh"), std::string::npos) << index();
  EXPECT_EQ(repo_git(home_, {"ls-tree", "-r", "--name-only", "HEAD"}).out.find("common/.ssh"),
            std::string::npos);
  EXPECT_EQ(home_.read(".ssh/id_ed25519"), "PRIVATE KEY\n");
  EXPECT_EQ(last_subject(home_), "kestl: secret: add .ssh\n");
}

}  // namespace
}  // namespace kestl::test
