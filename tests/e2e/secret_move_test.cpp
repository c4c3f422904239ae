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

// Each command that moves a stored secret, renames its storage or takes it out of the
// repository: its entry follows it, it stays readable from HOME, and no commit ever holds it.
TEST_F(SecretMove, EveryStepKeepsTheEntryInStepAndThePlainTextOutOfEveryCommit) {
  const std::string password = "machine example.org password 3f9a\n";
  const std::string token = "https://me:token-7c2e@example.org\n";
  home_.write(".netrc", password);
  home_.write(".git-credentials", token);
  // Registered before kestl stores them, so that not even the first commit holds them.
  ASSERT_EQ(home_.kestl({"secret", "add", ".git-credentials"}).status, 0);
  ASSERT_EQ(home_.kestl({"secret", "add", "~/.netrc"}).status, 0);
  struct Step {
    std::vector<std::string> args;
    std::string list;
    std::string stored;  // where the repository keeps .netrc; empty when it keeps no copy
    std::string home;    // where HOME reads it
  };
  const std::vector<Step> steps = {
      {{"add", ".netrc", ".git-credentials"},
       ".git-credentials\n.netrc\n",
       "common/.netrc",
       ".netrc"},
      {{"mv", "~/.netrc", "~/.config/netrc"},
       ".git-credentials\n.config/netrc\n",
       "common/.config/netrc",
       ".config/netrc"},
      {{"profile", "create", "work"}, "", "common/.config/netrc", ".config/netrc"},
      {{"profile", "set", "work"}, "", "common/.config/netrc", ".config/netrc"},
      {{"profile", "mv", "no-profile", "-f", ".config/netrc", "--to", "work"},
       "",
       "profiles/work/.config/netrc",
       ".config/netrc"},
      {{"profile", "rename", "work", "office"},
       "",
       "profiles/office/.config/netrc",
       ".config/netrc"},
      {{"profile", "del", "office"}, "", "common/.config/netrc", ".config/netrc"},
      {{"del", ".git-credentials"}, "", "common/.config/netrc", ".config/netrc"},
      {{"restore", ".config/netrc"}, "", "", ".config/netrc"},
  };
  std::string listed;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.args[0] + " " + step.args[1]);
    const RunResult r = home_.kestl(step.args);
    ASSERT_EQ(r.status, 0) << r.err;
    listed = step.list.empty() ? listed : step.list;
    EXPECT_EQ(list(), listed);
    if (!step.stored.empty()) {
      EXPECT_EQ(home_.link_target(step.home), home_.repo() / step.stored);
      EXPECT_NE(ignore_file().find(step.stored + "\n"), std::string::npos) << ignore_file();
    }
    EXPECT_EQ(home_.read(step.home), password);
    const std::string log = history();
    EXPECT_EQ(log.find("3f9a"), std::string::npos) << log;
    EXPECT_EQ(log.find("7c2e"), std::string::npos) << log;
    EXPECT_EQ(repo_git(home_, {"status", "--porcelain"}).out, "");
  }
}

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
