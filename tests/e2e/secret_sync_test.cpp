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

// The bundle shared by two machines through a bare remote: what one machine encrypted is never
// undone by the other's stale copy, nothing listed is dropped, and a sync with no secret change
// never runs gpg.
namespace kestl::test {
namespace {

namespace stdfs = std::filesystem;

// Puts first on the sandbox's PATH a gpg that appends its arguments to the returned log and then
// runs the real one.
stdfs::path log_gpg_runs(Sandbox& home) {
  const stdfs::path bin = home.root() / "gpg-bin";
  const stdfs::path log = home.root() / "gpg.log";
  home.write(bin / "gpg", "#!/bin/sh\necho \"$*\" >> \"" + log.string() + "\"\nexec \"" +
                              find_on_path("gpg").value_or("gpg").string() + "\" \"$@\"\n");
  ::chmod((bin / "gpg").c_str(), 0755);
  home.set_env("PATH", bin.string() + ":" + home.env().at("PATH"));
  return log;
}

// A: .bashrc managed, .netrc and .pgpass secrets, pushed to a bare remote. B: imported from
// there, so it holds both secrets and its record of the bundle.
class SecretSync : public ::testing::Test {
 protected:
  SecretSync() {
    remote_ = a_.root() / "remote.git";
    EXPECT_EQ(a_.run({"git", "init", "-q", "--bare", remote_.string()}).status, 0);
    EXPECT_EQ(a_.kestl({"init", "--quiet"}).status, 0);
    a_.write(".bashrc", "one\n");
    a_.write(".netrc", "password v1\n");
    a_.write(".pgpass", "db v1\n");
    EXPECT_EQ(a_.kestl({"add", ".bashrc"}).status, 0);
    EXPECT_EQ(a_.kestl({"secret", "add", ".netrc"}).status, 0);
    EXPECT_EQ(a_.kestl({"secret", "add", ".pgpass"}).status, 0);
    EXPECT_EQ(repo_git(a_, {"remote", "add", "origin", remote_.string()}).status, 0);
    EXPECT_EQ(repo_git(a_, {"push", "-q", "-u", "origin", "main"}).status, 0);
    const RunResult imported = b_.kestl({"import", remote_.string()});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(b_.read(".netrc"), "password v1\n");
  }

  // The bundle as the remote holds it.
  std::string remote_bundle() {
    return a_.run({"git", "--git-dir=" + remote_.string(), "show", "main:.kestl/encrypted.gpg"})
        .out;
  }

  std::string remote_subjects() {
    return a_.run({"git", "--git-dir=" + remote_.string(), "log", "--format=%s"}).out;
  }

  Sandbox a_;
  Sandbox b_;
  GpgHome a_gpg_{a_};
  GpgHome b_gpg_{b_};
  stdfs::path remote_;
};

TEST_F(SecretSync, ARotatedSecretIsTakenByTheStaleMachineNeverReverted) {
  a_.write(".netrc", "password v2\n");
  ASSERT_EQ(a_.kestl({"secret", "encrypt"}).status, 0);
  ASSERT_EQ(a_.kestl({"sync"}).status, 0);
  const std::string rotated = remote_bundle();

  // B changes an unrelated file and syncs: it takes the new bundle instead of encrypting v1.
  b_.write(".bashrc", "two\n");
  const RunResult r = b_.kestl({"sync"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Restored (old moved to trash)   .netrc"), std::string::npos) << r.out;
  EXPECT_EQ(b_.read(".netrc"), "password v2\n");
  EXPECT_EQ(b_.read(".local/share/Trash/files/.netrc"), "password v1\n");
  EXPECT_EQ(remote_bundle(), rotated);
  EXPECT_EQ(remote_subjects().find("re-encrypt before sync"), std::string::npos)
      << remote_subjects();
}

TEST_F(SecretSync, AFileMissingOnOneMachineKeepsItsContentWhileAnotherChangeIsShared) {
  stdfs::remove(b_.path(".netrc"));
  b_.write(".pgpass", "db v2\n");
  RunResult r = b_.kestl({"sync"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("Skipping"), std::string::npos) << r.out;
  EXPECT_TRUE(remote_subjects().starts_with("kestl: secret: re-encrypt before sync\n"))
      << remote_subjects();
  EXPECT_FALSE(b_.exists(".netrc"));  // removed here on purpose: not brought back by a sync

  // A takes B's change and still has its own .netrc, which the bundle kept.
  r = a_.kestl({"sync"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(a_.read(".pgpass"), "db v2\n");
  stdfs::remove(a_.path(".netrc"));
  r = a_.kestl({"secret", "decrypt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(a_.read(".netrc"), "password v1\n");
}

TEST_F(SecretSync, ASecretChangedOnBothMachinesStopsTheSyncUntilOneIsChosen) {
  a_.write(".netrc", "password from A\n");
  ASSERT_EQ(a_.kestl({"sync"}).status, 0);
  const std::string from_a = remote_bundle();

  b_.write(".netrc", "password from B\n");
  b_.write(".pgpass", "db from B\n");
  RunResult r = b_.kestl({"sync"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error: Secrets changed both here and on another machine: .netrc\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("kestl secret encrypt"), std::string::npos) << r.err;
  EXPECT_EQ(remote_bundle(), from_a);
  EXPECT_EQ(b_.read(".netrc"), "password from B\n");
  EXPECT_EQ(b_.read(".pgpass"), "db from B\n");

  // B keeps its own: A's version is kept in the trash, and the next sync shares B's.
  r = b_.kestl({"secret", "encrypt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Kept (bundle's moved to trash)"), std::string::npos) << r.out;
  EXPECT_EQ(b_.read(".local/share/Trash/files/.netrc.from-bundle"), "password from A\n");
  ASSERT_EQ(b_.kestl({"sync"}).status, 0);
  ASSERT_EQ(a_.kestl({"sync"}).status, 0);
  EXPECT_EQ(a_.read(".netrc"), "password from B\n");
  EXPECT_EQ(a_.read(".pgpass"), "db from B\n");
}

TEST_F(SecretSync, ASyncWithNoSecretChangeRunsNoGpgAndNeedsNoTerminal) {
  const stdfs::path log = log_gpg_runs(b_);
  b_.write(".bashrc", "two\n");
  const RunResult r = b_.kestl({"sync"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "\u2714 Committed local changes before sync\n\u2714 Pushed 1 commit to remote\n");
  EXPECT_FALSE(b_.exists(log)) << b_.read(log);

  // A changed secret is encrypted without a terminal: gpg in batch mode, asked nothing.
  b_.write(".netrc", "password v2\n");
  ASSERT_EQ(b_.kestl({"sync"}).status, 0);
  EXPECT_NE(b_.read(log).find("--batch --yes --symmetric"), std::string::npos) << b_.read(log);

  // On a terminal gpg may ask, as gpg.conf's loopback pinentry does here: no --batch.
  stdfs::remove(log);
  const RunResult on_terminal = b_.kestl({"secret", "encrypt"}, {.tty = true});
  ASSERT_EQ(on_terminal.status, 0) << on_terminal.out;
  EXPECT_EQ(b_.read(log).find("--batch"), std::string::npos) << b_.read(log);
  EXPECT_NE(b_.read(log).find("--yes --symmetric"), std::string::npos) << b_.read(log);
}

TEST_F(SecretSync, APassphraseThatDoesNotOpenTheBundleChangesNothing) {
  b_.write(b_.root() / "gnupg/passphrase", "another passphrase\n");
  b_.run({"gpgconf", "--reload", "gpg-agent"});  // forget the cached passphrase
  const std::string bundle = b_.read(b_.repo() / ".kestl/encrypted.gpg");
  b_.write(".netrc", "password v2\n");
  const RunResult r = b_.kestl({"sync"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error: The passphrase or key in use does not open the bundle"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(b_.read(b_.repo() / ".kestl/encrypted.gpg"), bundle);
  EXPECT_EQ(repo_git(b_, {"status", "--porcelain"}).out, "");
  EXPECT_EQ(remote_subjects().find("re-encrypt"), std::string::npos);
}

// A hostile bundle, made by hand: members outside the list, a link, a name that climbs out and
// data that was never encrypted are all refused; only the listed file is written.
TEST(SecretBundle, DecryptionWritesOnlyListedPlainFilesAndRefusesUnencryptedData) {
  Sandbox home;
  GpgHome gpg(home);
  ASSERT_EQ(home.kestl({"init", "--quiet"}).status, 0);
  const stdfs::path staging = home.root() / "staging";
  home.write(staging / ".netrc", "from bundle\n");
  home.write(staging / ".ssh/authorized_keys", "attacker key\n");
  home.symlink(staging / "evil", home.root());
  home.write(staging / ".out/token", "into a linked directory\n");
  home.mkdir(home.root() / "outside");
  home.symlink(".out", home.root() / "outside");  // HOME's own link out
  home.write(home.repo() / ".kestl/encrypted-items", ".netrc\nevil\n.out/token\n");
  const stdfs::path tar = home.root() / "bundle.tar";
  ASSERT_EQ(home.run({"tar", "cf", tar.string(), "-C", staging.string(), ".netrc",
                      ".ssh/authorized_keys", "evil", ".out/token"})
                .status,
            0);
  const stdfs::path bundle = home.repo() / ".kestl/encrypted.gpg";
  ASSERT_EQ(home.run({"gpg", "--batch", "--yes", "--symmetric", "--output", bundle.string(),
                      tar.string()})
                .status,
            0);
  RunResult r = home.kestl({"secret", "decrypt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(home.read(".netrc"), "from bundle\n");
  EXPECT_FALSE(home.exists(".ssh/authorized_keys"));
  EXPECT_FALSE(home.exists("evil"));
  EXPECT_NE(r.out.find("Left out 2 member(s) of the bundle"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Left out .out/token: its directory leads out of HOME"), std::string::npos)
      << r.out;
  EXPECT_FALSE(home.exists(home.root() / "outside/token"));

  // Stored, not encrypted: anyone could have made it.
  ASSERT_EQ(
      home.run({"gpg", "--batch", "--yes", "--store", "--output", bundle.string(), tar.string()})
          .status,
      0);
  home.write(".netrc", "mine\n");
  r = home.kestl({"secret", "decrypt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.err.find("Error: gpg decryption failed\n\nCaused by:\n    the bundle is not encrypted"),
      std::string::npos)
      << r.err;
  EXPECT_EQ(home.read(".netrc"), "mine\n");
}

// A listed directory's link out of HOME is not followed into the bundle.
TEST(SecretBundle, EncryptionFollowsNoLinkOutOfHome) {
  Sandbox home;
  GpgHome gpg(home);
  ASSERT_EQ(home.kestl({"init", "--quiet"}).status, 0);
  home.write(".ssh/id_ed25519", "key\n");
  home.write(home.root() / "outside/shadow", "not HOME's to share\n");
  home.symlink(".ssh/leak", home.root() / "outside/shadow");
  ASSERT_EQ(home.kestl({"secret", "add", ".ssh"}).status, 0);
  stdfs::remove_all(home.path(".ssh"));
  const RunResult r = home.kestl({"secret", "decrypt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(home.read(".ssh/id_ed25519"), "key\n");
  EXPECT_FALSE(home.exists(".ssh/leak"));
}

// Kills `secret encrypt` with `signal_number` while gpg writes the new bundle: the old bundle
// stays whole, and what the run left is gone after the next secret command.
void interrupt_encryption(int signal_number) {
  Sandbox home;
  GpgHome gpg(home);
  ASSERT_EQ(home.kestl({"init", "--quiet"}).status, 0);
  const stdfs::path runtime = home.root() / "run";
  home.mkdir(runtime);
  ::chmod(runtime.c_str(), 0700);
  home.set_env("XDG_RUNTIME_DIR", runtime.string());
  home.write(".netrc", "password v1\n");
  ASSERT_EQ(home.kestl({"secret", "add", ".netrc"}).status, 0);
  const stdfs::path bundle = home.repo() / ".kestl/encrypted.gpg";
  const std::string before = home.read(bundle);

  // A gpg that decrypts for real but, asked to encrypt, writes half a bundle and waits.
  const std::string started = (home.root() / "started").string();
  const std::string path = home.env().at("PATH");
  stand_in_gpg(home, "case \"$*\" in *--symmetric*) ;; *) exec \"" +
                         find_on_path("gpg").value_or("gpg").string() +
                         "\" \"$@\" ;; esac\n"
                         "out=; prev=; for a in \"$@\"; do [ \"$prev\" = --output ] && "
                         "out=$a; prev=$a; done\nprintf 'half a bundle' > \"$out\"\n"
                         "echo \"$PPID $$\" > \"" +
                         started + ".part\"\nmv \"" + started + ".part\" \"" + started +
                         "\"\nexec sleep 60\n");
  home.write(".netrc", "password v2\n");

  RunResult ran;
  std::thread encrypting([&] { ran = home.kestl({"secret", "encrypt"}); });
  for (int i = 0; i < 4000 && !home.exists(started); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::string pids = home.read(started);
  ::kill(std::stoi(pids), signal_number);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::kill(std::stoi(pids.substr(pids.find(' ') + 1)), SIGKILL);
  encrypting.join();
  EXPECT_EQ(ran.status, 128 + signal_number);
  EXPECT_EQ(home.read(bundle), before);
  EXPECT_EQ(repo_git(home, {"status", "--porcelain", "--", ".kestl/encrypted.gpg"}).out, "");

  home.set_env("PATH", path);
  // Half a bundle under a temporary name may be left in .kestl/: no commit takes it.
  home.write(".bashrc", "alias ll='ls -l'\n");
  ASSERT_EQ(home.kestl({"add", ".bashrc"}).status, 0);
  EXPECT_EQ(repo_git(home, {"ls-files"}).out.find(".kestl-write-"), std::string::npos)
      << repo_git(home, {"ls-files"}).out;
  const RunResult again = home.kestl({"secret", "encrypt"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(names_below(runtime), std::set<std::string>{});
  for (const std::string& name : names_below(home.repo() / ".kestl")) {
    EXPECT_FALSE(name.starts_with(".kestl-write-")) << name;
  }
}

TEST(SecretInterrupted, EncryptionLeavesTheOldBundleWholeAndTheNextRunCleansUp) {
  interrupt_encryption(SIGINT);
  interrupt_encryption(SIGKILL);
}

}  // namespace
}  // namespace kestl::test
