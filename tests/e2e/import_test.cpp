/*
 * End-to-end tests of `kestl import` and `kestl git status`, each run as the real program inside
 * Sandbox homes. The Import fixture builds a source machine: its repository holds two managed
 * files and one secret, and it is pushed to a bare remote under that machine's root. A second,
 * empty sandbox is the importing home. Tests pass the remote's path as the URL and check the exact
 * output, the written config, the links and what must stay absent. The file that log_git_runs
 * returns is read back to check the arguments kestl gave git.
 */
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

// A first machine whose repository, with a secret in its bundle, was pushed to a bare remote; a
// second, empty machine imports it.
class Import : public ::testing::Test {
 protected:
  // All members, including the GPG home, are built before this body runs, so `secret add` can
  // encrypt. The push comes last so the remote receives the managed files and the secret committed
  // by the steps above.
  Import() {
    remote_ = first_.root() / "remote.git";
    EXPECT_EQ(first_.run({"git", "init", "-q", "--bare", remote_.string()}).status, 0);
    manage(first_, {"common/.bashrc", "common/.config/nvim/init.vim"});
    first_.write(".netrc", "machine example.org\n");
    EXPECT_EQ(first_.kestl({"secret", "add", ".netrc"}).status, 0);
    EXPECT_EQ(repo_git(first_, {"remote", "add", "origin", remote_.string()}).status, 0);
    EXPECT_EQ(repo_git(first_, {"push", "-q", "-u", "origin", "main"}).status, 0);
  }

  std::string url() const { return remote_.string(); }

  Sandbox first_;
  // Declared after first_ because it is built from it, and members are constructed in declaration
  // order.
  GpgHome first_gpg_{first_};
  stdfs::path remote_;
  // The importing machine, which starts with no repository and no config.
  Sandbox home_;
};

// A GpgHome for home_ lets the import decrypt the secret. The expected output fixes the order of
// clone, config write, apply and decrypt. With no destination given, the clone lands at
// home_.repo() and the config records it as "~/.dotfiles".
TEST_F(Import, ClonesWritesTheConfigurationLinksHomeAndDecryptsTheSecrets) {
  GpgHome gpg(home_);
  const RunResult r = home_.kestl({"import", url()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string dest = home_.repo().string();
  EXPECT_EQ(r.out,
            "\u2139 Cloning " + url() + " \u2192 " + dest + "\n\u2714 Cloned into " + dest +
                "\n\u2714 Config written: repo = \"~/.dotfiles\"\n\u2139 Applying symlinks...\n"
                "\nACTION      TARGET      \n"
                "\u2714 Created   .bashrc     \n"
                "\u2714 Created   .config/nvim/init.vim\n\n"
                "\u2139 2 links created, 0 updated, 0 removed\n"
                "\u2139 Encrypted files detected \u2014 decrypting...\n"
                "\nACTION       TARGET       \n\u2714 Restored   .netrc       \n\n"
                "\u2714 Decrypted sensitive files\n\u2714 Import complete.\n");
  EXPECT_NE(home_.read(home_.config_path()).find("repo = \"~/.dotfiles\""), std::string::npos)
      << home_.read(home_.config_path());
  EXPECT_EQ(home_.read(".bashrc"), "common/.bashrc");
  EXPECT_TRUE(home_.is_symlink(".bashrc"));
  EXPECT_EQ(home_.read(".netrc"), "machine example.org\n");
  EXPECT_EQ(commit_count(home_), commit_count(first_));  // import commits nothing
}

// PATH holds only git and tar, so import finds no gpg. The decryption warning is printed despite
// --quiet, the "~/dots" destination is written into the config in that form, and .netrc is never
// restored.
TEST_F(Import, QuietSaysNothingButTheMissingGpgWarning) {
  const stdfs::path bin = home_.root() / "bin";
  // git, but no gpg: a PATH of a single directory holding git and tar alone.
  for (const char* program : {"git", "tar"}) {
    // value() throws if git or tar is not on the test machine's own PATH.
    home_.symlink(bin / program, find_on_path(program).value());
  }
  home_.set_env("PATH", bin.string());
  const RunResult r = home_.kestl({"import", "--quiet", url(), "~/dots"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "\n\u26A0 gpg not found \u2014 skipping decryption of sensitive files. Install gnupg "
            "and run: kestl secret decrypt\n");
  EXPECT_NE(home_.read(home_.config_path()).find("repo = \"~/dots\""), std::string::npos);
  EXPECT_TRUE(home_.is_symlink(".bashrc"));
  EXPECT_FALSE(home_.exists(".netrc"));
}

// All cases share one home in which "taken" already exists. The config file is reset before each
// case so that no case sees another's config.
TEST_F(Import, RefusesBeforeCloningAndDryRunsSayWhatWouldHappen) {
  home_.mkdir("taken");
  struct Case {
    std::vector<std::string> args;
    std::string config;  // written first when not empty
    int status;
    std::string out;
    std::string err;
  };
  const std::string home = home_.home().string();
  const std::string outside = home_.root().string() + "/elsewhere";
  const std::vector<Case> cases = {
      {{"import", url(), outside},
       "",
       1,
       "",
       "Error: Destination must be inside your HOME directory.\nHOME: " + home +
           "\nDEST: " + outside + "\n"},
      {{"import", url()},
       "[core]\nrepo = \"~/other\"\n",
       1,
       "",
       "Error: config.toml already points to a different repo: " + home +
           "/other\nUse --force to overwrite.\n"},
      {{"import", "--force", url(), "taken"},
       "",
       1,
       "",
       "Error: Destination already exists: " + home +
           "/taken\nRemove it first or choose a different path.\n"},
      // A dry run refuses it as the real run does.
      {{"import", "--dry-run", url(), "taken"},
       "",
       1,
       "",
       "Error: Destination already exists: " + home +
           "/taken\nRemove it first or choose a different path.\n"},
      // "$HOME/.dotfiles" and "~/.dotfiles" are the same place; a dry run speaks even with
      // --quiet, showing the absolute path.
      {{"import", "--dry-run", "--quiet", url(), "~/taken/../.dotfiles"},
       "[core]\nrepo = \"$HOME/.dotfiles\"\n",
       0,
       "\u2139 Would clone " + url() + " \u2192 " + home +
           "/.dotfiles\n\u2139 Would write config.toml with repo = \"" + home +
           "/.dotfiles\"\n\u2139 Would run: kestl apply\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err + c.out);
    // An empty config means no file at all, so an earlier case's config is removed rather than
    // left behind.
    if (c.config.empty()) {
      stdfs::remove(home_.config_path());
    } else {
      home_.write(home_.config_path(), c.config);
    }
    const RunResult r = home_.kestl(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    // No case may create the default clone target, not even the dry run that succeeds.
    EXPECT_FALSE(home_.exists(".dotfiles"));
  }
}

// The two bad URLs are a missing local path and a string that looks like a git option. Passing
// "--" to kestl makes the second one the URL positional. Either way the clone fails, and neither a
// config nor a clone directory may remain.
TEST_F(Import, AFailedCloneWritesNoConfigurationAndAUrlNeverBecomesAnOption) {
  const stdfs::path pwned = home_.root() / "pwned";
  const stdfs::path log = log_git_runs(home_);
  for (const std::string& bad :
       {(home_.root() / "no-such-repo").string(), "--upload-pack=touch " + pwned.string()}) {
    SCOPED_TRACE(bad);
    const RunResult r = home_.kestl({"import", "--", bad});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error: git clone failed\n"), std::string::npos) << r.err;
    EXPECT_FALSE(home_.exists(home_.config_path()));
    EXPECT_FALSE(home_.exists(".dotfiles"));
  }
  // The file is absent, so git never ran the command embedded in the second URL.
  EXPECT_FALSE(home_.exists(pwned));
  // git was told that the URL is no option.
  EXPECT_NE(home_.read(log).find("clone -- --upload-pack=touch " + pwned.string() + " " +
                                 home_.repo().string() + "\n"),
            std::string::npos)
      << home_.read(log);
}

// For a clean tree kestl runs only `git status --porcelain` and prints its own line. Once an
// untracked file exists, the output is kestl's note followed by git's ordinary status text.
TEST(GitStatus, ACleanTreeAsksGitOnceAndAChangedOneShowsGitsOwnReport) {
  Sandbox home;
  manage(home, {"common/.bashrc"});
  const stdfs::path log = log_git_runs(home);
  RunResult r = home.kestl({"git", "status"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\u2714 Nothing to commit, working tree clean.\n");
  EXPECT_EQ(home.read(log), "status --porcelain\n");

  // An untracked file inside the repository makes the porcelain output non-empty.
  home.write(home.repo() / "common/.vimrc", "new\n");
  r = home.kestl({"git", "status"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("\u2139 Some files below are not tracked by kestl\n\nOn branch "))
      << r.out;
  EXPECT_NE(r.out.find("common/.vimrc"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace kestl::test
