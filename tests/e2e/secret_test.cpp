#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/gpg.hpp"
#include "support/repository.hpp"
#include "support/sandbox.hpp"

namespace kestl::test {
namespace {

namespace stdfs = std::filesystem;

mode_t mode_of(const stdfs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A sandbox with a repository, a private gpg home and a private runtime directory, where the
// plain archives are made.
class Secrets : public ::testing::Test {
 protected:
  Secrets() {
    EXPECT_EQ(home_.kestl({"init", "--quiet"}).status, 0);
    home_.mkdir(runtime());
    ::chmod(runtime().c_str(), 0700);
    home_.set_env("XDG_RUNTIME_DIR", runtime().string());
  }

  stdfs::path runtime() const { return home_.root() / "run"; }

  // No plain archive anywhere below the repository, and none left in the runtime directory.
  void expect_no_plain_archive() const {
    for (const std::string& name : names_below(home_.repo(), false)) {
      EXPECT_FALSE(name.ends_with("encrypt.tar") || name.ends_with("decrypt.tar")) << name;
    }
    EXPECT_EQ(names_below(runtime(), false), std::set<std::string>{});
  }

  std::string tracked_files() { return repo_git(home_, {"ls-files"}).out; }

  Sandbox home_;
  GpgHome gpg_{home_};
};

TEST_F(Secrets, AddListAndRmKeepTheListGitAndTheBundleInStep) {
  home_.write(".ssh/id_rsa", "private key\n");
  home_.write(".ssh/config", "Host *\n");
  ASSERT_EQ(home_.kestl({"add", ".ssh/config"}).status, 0);
  ASSERT_NE(tracked_files().find("common/.ssh/config"), std::string::npos);
  home_.write(home_.repo() / ".gitignore", "*.swp");  // no final newline

  RunResult r = home_.kestl({"secret", "add", "~/.ssh/id_rsa"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "\u2139 Added to .kestl/encrypted-items: .ssh/id_rsa\n"
            "\u2714 Encrypted bundle updated\n");
  // Twice: listed once; nothing changed, so no new bundle and no commit.
  ASSERT_EQ(home_.kestl({"secret", "add", ".ssh/id_rsa"}).status, 0);
  // A managed file: its repository copy leaves git's index, and .gitignore names it.
  ASSERT_EQ(home_.kestl({"secret", "add", ".ssh/config"}).status, 0);
  EXPECT_EQ(home_.read(home_.repo() / ".kestl/encrypted-items"), ".ssh/id_rsa\n.ssh/config\n");
  EXPECT_EQ(home_.read(home_.repo() / ".gitignore"), "*.swp\n.ssh/id_rsa\ncommon/.ssh/config\n");
  EXPECT_EQ(tracked_files().find("common/.ssh/config"), std::string::npos);
  EXPECT_TRUE(home_.exists(home_.repo() / "common/.ssh/config"));
  EXPECT_TRUE(home_.exists(home_.repo() / ".kestl/encrypted.gpg"));
  EXPECT_TRUE(
      commit_subjects(home_).starts_with("kestl: secret: add .ssh/config\n"
                                         "kestl: secret: add .ssh/id_rsa\n"
                                         "kestl: add .ssh/config"))
      << commit_subjects(home_);

  r = home_.kestl({"secret", "list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\nSensitive files\n---------------\n  .ssh/id_rsa\n  .ssh/config\n\n");

  // Typed in a sub-directory of HOME, the HOME-relative reading is the listed one.
  home_.mkdir(".config");
  r = home_.kestl({"secret", "rm", ".ssh/id_rsa"}, {.cwd = ".config"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "\u2139 Removed from .kestl/encrypted-items: .ssh/id_rsa\n"
            "\u2714 Encrypted bundle updated\n");
  r = home_.kestl({"secret", "rm", "~/.ssh/config"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "\u2139 Removed from .kestl/encrypted-items: .ssh/config\n"
            "\u2139 Encrypted bundle removed (no more entries)\n");
  EXPECT_EQ(home_.read(home_.repo() / ".kestl/encrypted-items"), "\n");
  EXPECT_FALSE(home_.exists(home_.repo() / ".kestl/encrypted.gpg"));
  EXPECT_EQ(last_subject(home_), "kestl: secret: remove .ssh/config\n");
  // What rm leaves alone: the file in HOME and the .gitignore line.
  EXPECT_EQ(home_.read(".ssh/id_rsa"), "private key\n");
  EXPECT_NE(home_.read(home_.repo() / ".gitignore").find("common/.ssh/config"), std::string::npos);

  r = home_.kestl({"secret", "list"});
  EXPECT_EQ(r.out, "\u2139 No sensitive files registered. Use: kestl secret add <file>\n");
  expect_no_plain_archive();
}

TEST_F(Secrets, DecryptRestoresBytesAndModesAndAManagedFileReachesASecondMachine) {
  home_.write(".ssh/id_rsa", "private key\n");
  ::chmod(home_.path(".ssh/id_rsa").c_str(), 0600);
  home_.write(".aws/credentials", "token\n");
  ::chmod(home_.path(".aws/credentials").c_str(), 0640);
  home_.write(".ssh/config", "Host *\n");
  home_.write("unrelated", "left alone\n");
  ASSERT_EQ(home_.kestl({"add", ".ssh/config"}).status, 0);
  for (const char* file : {".ssh/id_rsa", ".aws", ".ssh/config"}) {
    ASSERT_EQ(home_.kestl({"secret", "add", file}).status, 0) << file;
  }

  home_.write(".ssh/id_rsa", "changed since\n");
  stdfs::remove_all(home_.path(".aws"));
  const RunResult r = home_.kestl({"secret", "decrypt"});
  ASSERT_EQ(r.status, 0) << r.err;
  // What decryption replaces goes to the trash, and the rows say so.
  EXPECT_EQ(r.out,
            "\u2139 Decrypting bundle...\n\n"
            "ACTION                            TARGET                            \n"
            "\u2714 Restored (old moved to trash)   .ssh/id_rsa                       \n"
            "\u2714 Restored                        .aws/credentials                  \n\n"
            "\u2714 Files restored to HOME\n");
  EXPECT_EQ(home_.read(".ssh/id_rsa"), "private key\n");
  EXPECT_EQ(home_.read(".local/share/Trash/files/id_rsa"), "changed since\n");
  EXPECT_EQ(mode_of(home_.path(".ssh/id_rsa")), 0600u);
  EXPECT_EQ(home_.read(".aws/credentials"), "token\n");
  EXPECT_EQ(mode_of(home_.path(".aws/credentials")), 0640u);
  EXPECT_EQ(home_.read("unrelated"), "left alone\n");
  expect_no_plain_archive();

  // A second machine gets the repository by git alone; the managed secret's stored copy is no
  // longer tracked, so only the bundle carries it there.
  Sandbox other;
  GpgHome other_gpg(other);
  ASSERT_EQ(other.run({"git", "clone", "-q", home_.repo().string(), other.repo().string()}).status,
            0);
  EXPECT_FALSE(other.exists(other.repo() / "common/.ssh/config"));
  ASSERT_EQ(other.kestl({"apply"}).status, 0);
  const RunResult decrypted = other.kestl({"secret", "decrypt"});
  ASSERT_EQ(decrypted.status, 0) << decrypted.err;
  // The secret itself, not a link into the first machine's repository.
  EXPECT_FALSE(other.is_symlink(".ssh/config"));
  EXPECT_EQ(other.read(".ssh/config"), "Host *\n");
  EXPECT_EQ(other.read(".ssh/id_rsa"), "private key\n");
}

TEST_F(Secrets, AsymmetricModeChoosesAKeyOnceAndSavesIt) {
  const std::string alice = gpg_.generate_key("Alice <alice@example.org>");
  home_.write(home_.config_path(),
              "[core]\nrepo = \"~/.dotfiles\"\n[crypto]\nmode = \"asymmetric\"\n");
  home_.write(".netrc", "machine example.org\n");

  RunResult r = home_.kestl({"secret", "add", ".netrc"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The key is chosen while the bundle is made, before the list changes.
  EXPECT_EQ(r.out, "\u2139 Using GPG key: Alice <alice@example.org> (" + alice +
                       ")\n\u2139 GPG key saved to config: " + alice +
                       "\n\u2139 Added to .kestl/encrypted-items: .netrc"
                       "\n\u2714 Encrypted bundle updated\n");
  EXPECT_NE(home_.read(home_.config_path()).find("gpg_key = \"" + alice + "\""), std::string::npos);
  // The key is known now: nothing is chosen again.
  r = home_.kestl({"secret", "encrypt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\u2714 Bundle encrypted successfully\n");
  EXPECT_EQ(last_subject(home_), "kestl: secret: re-encrypt\n");

  // Several keys: the list, on the terminal; the second one is taken.
  const std::string bob = gpg_.generate_key("Bob <bob@example.org>");
  home_.write(home_.config_path(), "[crypto]\nmode = \"asymmetric\"\n");
  r = home_.kestl({"secret", "encrypt"}, {.stdin_text = "\x1b[B\r", .tty = true});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Select GPG key to use"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("GPG key saved to config: " + bob), std::string::npos) << r.out;
  EXPECT_NE(home_.read(home_.config_path()).find("gpg_key = \"" + bob + "\""), std::string::npos);

  home_.write(".netrc", "overwritten\n");
  ASSERT_EQ(home_.kestl({"secret", "decrypt"}).status, 0);
  EXPECT_EQ(home_.read(".netrc"), "machine example.org\n");
  expect_no_plain_archive();

  // A change is never encrypted for another key than the bundle's, unless asked for by name.
  home_.write(home_.config_path(),
              "[crypto]\nmode = \"asymmetric\"\ngpg_key = \"" + alice + "\"\n");
  home_.write(".netrc", "changed\n");
  const std::string bundle = home_.read(home_.repo() / ".kestl/encrypted.gpg");
  r = home_.kestl({"secret", "add", ".netrc"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error: The bundle is encrypted for "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("not for [crypto].gpg_key " + alice + ": nothing was changed"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(home_.read(home_.repo() / ".kestl/encrypted.gpg"), bundle);
  ASSERT_EQ(home_.kestl({"secret", "encrypt"}).status, 0);
}

TEST_F(Secrets, RefusalsNameTheProblemAndChangeNothing) {
  home_.write(".ssh/id_rsa", "key\n");
  home_.mkdir("empty-path");
  const std::string no_gpg = (home_.root() / "empty-path").string();
  struct Case {
    std::vector<std::string> args;
    std::string error;
    bool without_gpg = false;
  };
  const std::vector<Case> cases = {
      {{"secret", "list"}, "gpg not found in PATH. Install gnupg first.", true},
      {{"secret", "encrypt"}, "No files registered. Use: kestl secret add <file>"},
      {{"secret", "decrypt"}, "No encrypted bundle found. Use: kestl secret add <file>"},
      {{"secret", "add", ".ssh/missing"},
       "File not found: " + home_.path(".ssh/missing").string() +
           " \nTry using kestl secret decrypt first to extract the files."},
      {{"secret", "add", home_.root().string()}, "File must be inside HOME directory"},
      {{"secret", "add", "~"}, "File must be inside HOME directory"},
      {{"secret", "rm", ".ssh/id_rsa"}, "File not in .kestl/encrypted-items: .ssh/id_rsa"},
  };
  const std::string path = home_.env().at("PATH");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    home_.set_env("PATH", c.without_gpg ? no_gpg : path);
    const RunResult r = home_.kestl(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: " + c.error + "\n");
  }
  EXPECT_FALSE(home_.exists(home_.repo() / ".kestl/encrypted-items"));
  EXPECT_EQ(commit_count(home_), "0\n");
}

TEST_F(Secrets, ListedEntriesAreCheckedBeforeTarAndNeverReadAsOptions) {
  const stdfs::path list = home_.repo() / ".kestl/encrypted-items";
  for (const char* entry : {"../outside", "/etc/passwd", "./.ssh"}) {
    SCOPED_TRACE(entry);
    home_.write(list, std::string(entry) + "\n");
    const RunResult r = home_.kestl({"secret", "encrypt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              std::string("Error: Invalid HOME-relative path in encrypted-items: ") + entry + "\n");
    EXPECT_FALSE(home_.exists(home_.repo() / ".kestl/encrypted.gpg"));
  }
  // Names that look like tar options are files like any other.
  const std::string hostile = "--checkpoint-action=exec=touch pwned";
  home_.write(hostile, "odd\n");
  home_.write("-rf", "odd too\n");
  home_.write(list, hostile + "\n-rf\n");
  const RunResult r = home_.kestl({"secret", "encrypt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(home_.exists("pwned"));
  stdfs::remove(home_.path(hostile));
  ASSERT_EQ(home_.kestl({"secret", "decrypt"}).status, 0);
  EXPECT_EQ(home_.read(hostile), "odd\n");
  expect_no_plain_archive();
}

TEST_F(Secrets, AFailedDecryptionLeavesNoPlainArchive) {
  home_.write(".netrc", "secret\n");
  ASSERT_EQ(home_.kestl({"secret", "add", ".netrc"}).status, 0);
  home_.write(home_.root() / "gnupg/passphrase", "wrong passphrase\n");
  home_.run({"gpgconf", "--reload", "gpg-agent"});  // forget the cached passphrase
  const RunResult r = home_.kestl({"secret", "decrypt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error: gpg decryption failed\n"), std::string::npos) << r.err;
  EXPECT_EQ(home_.read(".netrc"), "secret\n");
  expect_no_plain_archive();
}

// Kills kestl with `signal_number` while a stand-in gpg runs, and checks what is left.
void interrupt_while_gpg_runs(int signal_number) {
  Sandbox home;
  ASSERT_EQ(home.kestl({"init", "--quiet", "--no-git"}).status, 0);
  const stdfs::path runtime = home.root() / "run";
  home.mkdir(runtime);
  home.set_env("XDG_RUNTIME_DIR", runtime.string());
  // gpg that says who runs it, then waits to be killed.
  const std::string started = (home.root() / "started").string();
  stand_in_gpg(home, "echo \"$PPID $$\" > \"" + started + ".part\"\nmv \"" + started +
                         ".part\" \"" + started + "\"\nexec sleep 60\n");
  home.write(".netrc", "secret\n");
  home.write(home.repo() / ".kestl/encrypted-items", ".netrc\n");

  RunResult ran;
  std::thread encrypting([&] { ran = home.kestl({"secret", "encrypt"}); });
  for (int i = 0; i < 2000 && !home.exists(started); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::string pids = home.read(started);
  const pid_t kestl = std::stoi(pids);
  const pid_t gpg = std::stoi(pids.substr(pids.find(' ') + 1));
  // The plain archive exists now, in the private directory only.
  EXPECT_EQ(names_below(runtime, false).size(), 2u);
  ::kill(kestl, signal_number);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::kill(gpg, SIGKILL);
  encrypting.join();
  EXPECT_EQ(ran.status, 128 + signal_number);
  for (const std::string& name : names_below(home.repo(), false)) {
    EXPECT_FALSE(name.ends_with(".tar")) << name;
  }
  if (signal_number != SIGKILL) {
    EXPECT_EQ(names_below(runtime, false), std::set<std::string>{});
  }
}

TEST(SecretInterrupted, ByATerminationSignalLeavesNoPlainArchiveAnywhere) {
  interrupt_while_gpg_runs(SIGTERM);
  interrupt_while_gpg_runs(SIGHUP);
}

TEST(SecretInterrupted, ByKillLeavesNoPlainArchiveInTheRepository) {
  interrupt_while_gpg_runs(SIGKILL);
}

}  // namespace
}  // namespace kestl::test
