/*
 * End-to-end tests of `kestl init`, which creates or refreshes the repository directory,
 * config.toml and a git repository inside it. Each test checks exact stdout, stderr, exit status
 * and file contents in a Sandbox home. The helpers here build a PATH with no git, or with a git
 * that always fails, to drive the detection and failure paths. Expected messages are assembled
 * from k_ok, k_info and k_warn plus the three lines below. default_config renders the whole file
 * init writes when no config exists.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"
#include "support/symbols.hpp"

namespace kestl::test {
namespace {

namespace stdfs = std::filesystem;

// Printed when a config already exists and --force is not given.
const std::string k_notice =
    k_info + "Kestl is already initialized. Refreshing git configuration.\n";
const std::string k_closing =
    k_info + "Kestl initialized. Run `kestl add <file>` to start managing files.\n";
const std::string k_git_missing = k_info +
                                  "Git was not found in PATH. You can run `kestl` again after "
                                  "installing git to enable repository integration.\n";

// The configuration init writes from the defaults.
std::string default_config(const std::string& repo, bool available) {
  // Tests compare the whole file, so key order, spacing and the blank lines between sections must
  // match exactly. `available` records whether git was found, not whether --no-git was passed.
  return "[core]\nrepo = \"" + repo +
         "\"\nsearch_threshold = 15\ncolor = true\nwarn_secrets = true\n\n"
         "[git]\navailable = " +
         (available ? "true" : "false") +
         "\nauto_commit = true\n\n"
         "[crypto]\nmode = \"symmetric\"\n";
}

// Gives the sandbox a PATH of its own that holds `which` but no git.
void hide_git(Sandbox& home) {
  // Only `which` is linked in, because the tests treat a missing `which` the same as a missing
  // git.
  const stdfs::path bin = home.root() / "bin-without-git";
  stdfs::create_directories(bin);
  const auto which = find_on_path("which");
  // A failed ASSERT here ends only this helper; the calling test still runs on.
  ASSERT_TRUE(which) << "which is needed on PATH";
  stdfs::create_symlink(*which, bin / "which");
  home.set_env("PATH", bin.string());
}

// Gives the sandbox a PATH with `which` and a git that fails with `message` whatever it is asked.
void install_failing_git(Sandbox& home, const std::string& message) {
  hide_git(home);
  const stdfs::path git = home.root() / "bin-without-git/git";
  // The script ignores its arguments, prints the message to stderr and exits with 128. The message
  // sits inside single quotes in a printf format, so it must hold no single quote or percent sign.
  home.write(git, "#!/bin/sh\nprintf '" + message + "\\n' >&2\nexit 128\n");
  ::chmod(git.c_str(), 0755);
}

// A first run creates the directory, the config and .git, and nothing else in the repository.
TEST(InitCommand, FirstRunCreatesRepositoryConfigAndGitRepository) {
  Sandbox home;
  const RunResult r = home.kestl({"init"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, k_ok + "Created repo at " + home.repo().string() + "\n" + k_ok +
                       "Created config at " + home.config_path().string() + "\n" + k_ok +
                       "Initialized git repository\n" + k_closing);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(home.read(home.config_path()), default_config("~/.dotfiles", true));
  EXPECT_TRUE(stdfs::is_directory(home.repo() / ".git"));
  for (const char* absent : {"common", "profiles", ".kestl", ".gitignore", ".kestlignore"}) {
    EXPECT_FALSE(home.exists(home.repo() / absent)) << absent;
  }
}

// The second run prints the notice and "Updated" twice. It prints no git line because .git already
// exists, and the config comes out unchanged.
TEST(InitCommand, SecondRunUpdatesAndLeavesGitAlone) {
  Sandbox home;
  ASSERT_EQ(home.kestl({"init"}).status, 0);
  const RunResult r = home.kestl({"init"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, k_notice + k_ok + "Updated repo at " + home.repo().string() + "\n" + k_ok +
                       "Updated config at " + home.config_path().string() + "\n" + k_closing);
  EXPECT_EQ(home.read(home.config_path()), default_config("~/.dotfiles", true));
}

TEST(InitCommand, ForceSuppressesOnlyTheAlreadyInitialisedNotice) {
  Sandbox home;
  ASSERT_EQ(home.kestl({"init"}).status, 0);
  const RunResult r = home.kestl({"init", "--force"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, k_ok + "Updated repo at " + home.repo().string() + "\n" + k_ok +
                       "Updated config at " + home.config_path().string() + "\n" + k_closing);
}

// --quiet drops every line except the git one. A second quiet run has no git work left and prints
// nothing.
TEST(InitCommand, QuietPrintsOnlyTheGitLine) {
  Sandbox home;
  RunResult r = home.kestl({"init", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, k_ok + "Initialized git repository\n");
  EXPECT_EQ(home.read(home.config_path()), default_config("~/.dotfiles", true));

  r = home.kestl({"init", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

// The existing directory is reported as updated and the config as created. No notice appears,
// because no config existed yet.
TEST(InitCommand, ExistingDirectoryWithoutConfigurationIsUpdatedAndConfigCreated) {
  Sandbox home;
  home.mkdir(".dotfiles");
  const RunResult r = home.kestl({"init", "--no-git"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, k_ok + "Updated repo at " + home.repo().string() + "\n" + k_ok +
                       "Created config at " + home.config_path().string() + "\n" + k_closing);
}

TEST(InitCommand, RepositoryCannotBeHome) {
  Sandbox home;
  // Each spelling resolves to HOME itself; "~/x/.." shows that ".." is resolved before the check.
  for (const char* repo : {"~", "$HOME", "~/", "~/x/.."}) {
    SCOPED_TRACE(repo);
    const RunResult r = home.kestl({"init", "--repo", repo});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "Error: Repository cannot be the HOME directory.\n"
              "Please specify a subdirectory (e.g. ~/.dotfiles)\n");
  }
  EXPECT_FALSE(home.exists(home.config_path()));
  // Nothing is created on refusal, not even the intermediate "x".
  EXPECT_FALSE(home.exists("x"));
}

TEST(InitCommand, RepositoryOutsideHomeShowsBothPaths) {
  Sandbox home;
  const stdfs::path outside = home.root() / "dots";
  const RunResult r = home.kestl({"init", "--repo", outside.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error: Repository must be inside your HOME directory.\nHOME: " + home.home().string() +
                "\nREPO: " + outside.string() + "\nHint: use something like ~/.dotfiles\n");
  EXPECT_FALSE(home.exists(outside));
  EXPECT_FALSE(home.exists(home.config_path()));
}

// The sibling's name starts with HOME's name, so only a comparison by whole path components puts
// it outside.
TEST(InitCommand, SiblingWithHomeAsNamePrefixIsOutside) {
  Sandbox home;
  const stdfs::path sibling = home.root() / "home2/dots";
  const RunResult r = home.kestl({"init", "--repo", sibling.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("Error: Repository must be inside your HOME directory.\n"))
      << r.err;
}

TEST(InitCommand, RelativeRepositoryIsTakenFromTheCurrentDirectory) {
  Sandbox home;
  home.mkdir("work");
  // "dots" is resolved against the working directory "work", and the config stores the result
  // relative to "~".
  const RunResult r = home.kestl({"init", "--repo", "dots", "--no-git"}, {.cwd = "work"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with(k_ok + "Created repo at " + home.path("work/dots").string() + "\n"))
      << r.out;
  EXPECT_TRUE(stdfs::is_directory(home.path("work/dots")));
  EXPECT_EQ(home.read(home.config_path()), default_config("~/work/dots", true));
}

TEST(InitCommand, DotDotIsNormalisedBeforeTheChecks) {
  Sandbox home;
  const RunResult r = home.kestl({"init", "--repo", "~/dots/../.dotfiles"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with(k_ok + "Created repo at " + home.repo().string() + "\n")) << r.out;
  // The ".." is collapsed before anything is created, so "dots" never exists.
  EXPECT_FALSE(home.exists("dots"));
  EXPECT_EQ(home.read(home.config_path()), default_config("~/.dotfiles", true));
}

TEST(InitCommand, NestedRepositoryCreatesParents) {
  Sandbox home;
  const RunResult r = home.kestl({"init", "--repo", "~/a/b/dots", "--quiet", "--no-git"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(stdfs::is_directory(home.path("a/b/dots")));
  EXPECT_EQ(home.read(home.config_path()), default_config("~/a/b/dots", true));
}

// --no-git skips creating .git, but `available` is still true because git is on PATH.
TEST(InitCommand, NoGitWithGitPresentSkipsGitAndRecordsItAvailable) {
  Sandbox home;
  const RunResult r = home.kestl({"init", "--no-git"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, k_ok + "Created repo at " + home.repo().string() + "\n" + k_ok +
                       "Created config at " + home.config_path().string() + "\n" + k_closing);
  EXPECT_FALSE(home.exists(home.repo() / ".git"));
  EXPECT_EQ(home.read(home.config_path()), default_config("~/.dotfiles", true));
}

TEST(InitCommand, MissingGitIsRecordedAndHinted) {
  Sandbox home;
  hide_git(home);
  const RunResult r = home.kestl({"init"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, k_ok + "Created repo at " + home.repo().string() + "\n" + k_ok +
                       "Created config at " + home.config_path().string() + "\n" + k_git_missing +
                       k_closing);
  EXPECT_FALSE(home.exists(home.repo() / ".git"));
  EXPECT_EQ(home.read(home.config_path()), default_config("~/.dotfiles", false));
}

// The git-missing hint appears even with --no-git, --quiet suppresses it, and `available` stays
// false across both runs.
TEST(InitCommand, MissingGitHintAlsoWithNoGitButNotWithQuiet) {
  Sandbox home;
  hide_git(home);
  RunResult r = home.kestl({"init", "--no-git", "--force"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(k_git_missing), std::string::npos) << r.out;

  r = home.kestl({"init", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(home.read(home.config_path()), default_config("~/.dotfiles", false));
}

// A PATH whose only directory is empty lacks `which` as well, and init reports git as missing.
TEST(InitCommand, MissingWhichCountsAsMissingGit) {
  Sandbox home;
  home.mkdir(home.root() / "empty-bin");
  home.set_env("PATH", (home.root() / "empty-bin").string());
  const RunResult r = home.kestl({"init"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(k_git_missing), std::string::npos) << r.out;
  EXPECT_EQ(home.read(home.config_path()), default_config("~/.dotfiles", false));
}

TEST(InitCommand, GitFoundAgainIsRecordedOnTheNextRun) {
  Sandbox home;
  // PATH is saved before hiding git so that it can be restored for the second run.
  const std::string path = home.env().at("PATH");
  hide_git(home);
  ASSERT_EQ(home.kestl({"init"}).status, 0);
  home.set_env("PATH", path);
  const RunResult r = home.kestl({"init", "--force"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Restoring git makes the forced rerun initialise .git and rewrite `available` as true.
  EXPECT_NE(r.out.find(k_ok + "Initialized git repository\n"), std::string::npos) << r.out;
  EXPECT_EQ(home.read(home.config_path()), default_config("~/.dotfiles", true));
}

// git is found but `git init` fails. The result is a warning and a blank line, with exit status 0
// and `available` true. Because no .git was made, the quiet rerun tries again and still prints the
// warning.
TEST(InitCommand, FailingGitInitIsOnlyAWarningAlsoWhenQuiet) {
  Sandbox home;
  install_failing_git(home, "fatal: cannot init");
  RunResult r = home.kestl({"init"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, k_ok + "Created repo at " + home.repo().string() + "\n" + k_ok +
                       "Created config at " + home.config_path().string() + "\n" + k_warn +
                       "Could not initialize git: git init failed: fatal: cannot init\n\n" +
                       k_closing);
  EXPECT_EQ(home.read(home.config_path()), default_config("~/.dotfiles", true));

  r = home.kestl({"init", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, k_warn + "Could not initialize git: git init failed: fatal: cannot init\n\n");
}

TEST(InitCommand, EnableFalseSkipsGitInitSilently) {
  Sandbox home;
  // The config exists beforehand, so the run reports it as updated; --force keeps the notice away.
  home.write(home.config_path(), "[git]\nenable = false\n");
  const RunResult r = home.kestl({"init", "--force"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, k_ok + "Created repo at " + home.repo().string() + "\n" + k_ok +
                       "Updated config at " + home.config_path().string() + "\n" + k_closing);
  EXPECT_FALSE(home.exists(home.repo() / ".git"));
  // The `enable` key survives the rewrite.
  EXPECT_NE(home.read(home.config_path()).find("enable = false\n"), std::string::npos);
}

// Only core.repo and git.available are rewritten. Every other key, its value and its order stay as
// they were. `available` becomes true because git is on PATH, even with --no-git.
TEST(InitCommand, ExistingConfigurationKeepsEveryOtherKey) {
  Sandbox home;
  home.write(home.config_path(),
             "[core]\nrepo = \"~/old\"\nsearch_threshold = 40\ncolor = false\n"
             "warn_secrets = false\nfile_manager = \"thunar\"\n\n"
             "[git]\navailable = false\nauto_commit = false\nsync_remote = \"origin\"\n"
             "sync_branch = \"trunk\"\n\n"
             "[crypto]\nmode = \"asymmetric\"\ngpg_key = \"ABCD\"\n");
  const RunResult r = home.kestl({"init", "--quiet", "--no-git"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(home.read(home.config_path()),
            "[core]\nrepo = \"~/.dotfiles\"\nsearch_threshold = 40\ncolor = false\n"
            "warn_secrets = false\nfile_manager = \"thunar\"\n\n"
            "[git]\navailable = true\nauto_commit = false\nsync_remote = \"origin\"\n"
            "sync_branch = \"trunk\"\n\n"
            "[crypto]\nmode = \"asymmetric\"\ngpg_key = \"ABCD\"\n");
}

// The repository is created before the config is parsed. The parse failure then stops the run with
// status 1, leaves the file untouched and skips git.
TEST(InitCommand, MalformedConfigurationStopsAfterTheRepositoryLine) {
  Sandbox home;
  home.write(home.config_path(), "this is = = not toml\n");
  const RunResult r = home.kestl({"init"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, k_notice + k_ok + "Created repo at " + home.repo().string() + "\n");
  EXPECT_TRUE(r.err.starts_with("Error: Failed to parse config.toml\n\nCaused by:\n    ")) << r.err;
  EXPECT_TRUE(stdfs::is_directory(home.repo()));
  EXPECT_EQ(home.read(home.config_path()), "this is = = not toml\n");
  EXPECT_FALSE(home.exists(home.repo() / ".git"));
}

// A plain file on the path makes directory creation fail with the system's "Not a directory" text,
// and nothing is written.
TEST(InitCommand, FileInTheWayGivesTheOperatingSystemsError) {
  Sandbox home;
  home.write("blocker", "");
  const RunResult r = home.kestl({"init", "--repo", "~/blocker/dots"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: Not a directory\n");
  EXPECT_FALSE(home.exists(home.config_path()));
}

// With XDG_CONFIG_HOME set, the config goes to its "kestl/config.toml".
TEST(InitCommand, HonoursXdgConfigHome) {
  Sandbox home;
  const stdfs::path xdg = home.root() / "xdg";
  home.set_env("XDG_CONFIG_HOME", xdg.string());
  const RunResult r = home.kestl({"init", "--no-git"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Created config at " + (xdg / "kestl/config.toml").string() + "\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(home.read(xdg / "kestl/config.toml"), default_config("~/.dotfiles", true));
}

// On a tty only the words "Created" and "Updated" are painted, green on the first run and yellow
// on the second.
TEST(InitCommand, ColourPaintsCreatedGreenAndUpdatedYellow) {
  Sandbox home;
  const RunResult first = home.kestl({"init", "--no-git"}, {.tty = true});
  ASSERT_EQ(first.status, 0) << first.out;
  EXPECT_NE(first.out.find("\x1b[32mCreated\x1b[0m repo at "), std::string::npos) << first.out;
  const RunResult second = home.kestl({"init", "--no-git"}, {.tty = true});
  EXPECT_NE(second.out.find("\x1b[33mUpdated\x1b[0m config at "), std::string::npos) << second.out;
}

}  // namespace
}  // namespace kestl::test
