#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "support/mount.hpp"
#include "support/repository.hpp"
#include "support/sandbox.hpp"
#include "support/symbols.hpp"

namespace kestl::test {
namespace {

namespace stdfs = std::filesystem;

// The immutable attribute on a file for the length of a test: even root can neither rename nor
// remove it. Permission bits would not stop the tests, which run as root.
class ScopedImmutable {
 public:
  explicit ScopedImmutable(stdfs::path path) : path_(std::move(path)) { set_ = change(true); }
  ~ScopedImmutable() {
    if (set_) {
      change(false);
    }
  }
  ScopedImmutable(const ScopedImmutable&) = delete;
  ScopedImmutable& operator=(const ScopedImmutable&) = delete;

  // False when the file system or the process cannot set the attribute.
  bool set() const { return set_; }

 private:
  bool change(bool on) const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      return false;
    }
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
      flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
      ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
  }

  stdfs::path path_;
  bool set_ = false;
};

void init_repository(Sandbox& home) {
  const RunResult init = home.kestl({"init", "--quiet"});
  EXPECT_EQ(init.status, 0) << init.err;
}

// A sandbox with an initialised repository (git included).
class AddCommand : public ::testing::Test {
 protected:
  AddCommand() { init_repository(home_); }

  stdfs::path common(const stdfs::path& rel) const { return home_.repo() / "common" / rel; }

  // The HOME path is a link to `source`, and reading through it gives `content`.
  void expect_linked(const stdfs::path& rel, const stdfs::path& source,
                     const std::string& content) {
    SCOPED_TRACE(rel.string());
    ASSERT_TRUE(home_.is_symlink(rel));
    EXPECT_EQ(home_.link_target(rel), source);
    EXPECT_EQ(home_.read(rel), content);
  }

  // `rel` is still the user's regular file in HOME with `content`, and the storage has no copy.
  void expect_only_in_home(const stdfs::path& rel, const std::string& content) {
    SCOPED_TRACE(rel.string());
    EXPECT_FALSE(home_.is_symlink(rel));
    EXPECT_EQ(home_.read(rel), content);
    EXPECT_FALSE(home_.exists(common(rel)));
  }

  Sandbox home_;
};

TEST_F(AddCommand, MovesTheFileIntoCommonLeavesAnAbsoluteLinkAndCommits) {
  home_.write(".bashrc", "alias ll='ls -l'\n");
  const RunResult r = home_.kestl({"add", ".bashrc"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\nACTION    TARGET    \n" + k_ok + "Added   common/.bashrc\n\n" + k_info +
                       "1 file added\n\n");
  EXPECT_EQ(r.err, "");
  expect_linked(".bashrc", common(".bashrc"), "alias ll='ls -l'\n");
  EXPECT_FALSE(home_.is_symlink(common(".bashrc")));
  EXPECT_EQ(commit_subjects(home_), "kestl: add .bashrc to profile 'common'\n");
  EXPECT_EQ(repo_git(home_, {"status", "--porcelain"}).out, "");

  const RunResult again = home_.kestl({"add", "~/.bashrc"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "\n" + k_ok + "Nothing to do (1 skipped)\n");
  expect_linked(".bashrc", common(".bashrc"), "alias ll='ls -l'\n");
  EXPECT_EQ(commit_subjects(home_), "kestl: add .bashrc to profile 'common'\n");
}

TEST_F(AddCommand, KestlignoreThatIsNotARegularFileFiltersNothing) {
  // A FIFO would block a plain read for good.
  home_.mkdir(home_.repo());
  ASSERT_EQ(::mkfifo(home_.path(home_.repo() / ".kestlignore").c_str(), 0644), 0);
  home_.write(".bashrc", "x\n");
  const RunResult r = home_.kestl({"add", ".bashrc"}, {.timeout = std::chrono::seconds(5)});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_linked(".bashrc", common(".bashrc"), "x\n");
}

TEST_F(AddCommand, QuietPrintsNeitherTableNorSummary) {
  home_.write(".bashrc", "x");
  const RunResult r = home_.kestl({"add", "--quiet", ".bashrc"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\n\n");
  expect_linked(".bashrc", common(".bashrc"), "x");
}

TEST_F(AddCommand, RelativePathIsTakenFromTheCurrentDirectoryInHome) {
  home_.write(".config/nvim/init.vim", "set nu\n");
  const RunResult r = home_.kestl({"add", "init.vim"}, {.cwd = ".config/nvim"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("common/.config/nvim/init.vim"), std::string::npos) << r.out;
  expect_linked(".config/nvim/init.vim", common(".config/nvim/init.vim"), "set nu\n");
  EXPECT_EQ(commit_subjects(home_), "kestl: add init.vim to profile 'common'\n");
}

TEST_F(AddCommand, DirectoryAddsEachRegularFileAndPassesOverIgnoredFilesAndLinks) {
  home_.write(home_.repo() / ".kestlignore", "*.log\n");
  home_.write(".config/nvim/init.vim", "init");
  home_.write(".config/nvim/lua/plugins.lua", "plugins");
  home_.write(".config/nvim/cache.log", "log");
  home_.write(home_.root() / "elsewhere", "elsewhere");
  home_.symlink(".config/nvim/shared", home_.root() / "elsewhere");

  const RunResult r = home_.kestl({"add", ".config/nvim"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\nACTION    TARGET    \n" + k_ok + "Added   common/.config/nvim/init.vim\n" +
                       k_ok + "Added   common/.config/nvim/lua/plugins.lua\n\n" + k_info +
                       "2 files added\n\n");
  expect_linked(".config/nvim/init.vim", common(".config/nvim/init.vim"), "init");
  expect_linked(".config/nvim/lua/plugins.lua", common(".config/nvim/lua/plugins.lua"), "plugins");
  EXPECT_FALSE(home_.is_symlink(".config/nvim"));
  EXPECT_FALSE(home_.is_symlink(".config/nvim/lua"));
  expect_only_in_home(".config/nvim/cache.log", "log");
  EXPECT_EQ(home_.link_target(".config/nvim/shared"), home_.root() / "elsewhere");
  EXPECT_FALSE(home_.exists(common(".config/nvim/shared")));
  EXPECT_EQ(commit_subjects(home_), "kestl: add .config/nvim to profile 'common'\n");

  // Named on its own, an ignored file counts as skipped.
  const RunResult ignored = home_.kestl({"add", ".config/nvim/cache.log"});
  ASSERT_EQ(ignored.status, 0) << ignored.err;
  EXPECT_EQ(ignored.out, "\n" + k_ok + "Nothing to do (1 skipped)\n");
  expect_only_in_home(".config/nvim/cache.log", "log");
}

// Nothing enters the repository that no listing would show again: such a file would vanish from
// status, list and restore while its link stayed in HOME.
TEST_F(AddCommand, NamesNoListingShowsAndNestedGitRepositoriesAreSkipped) {
  for (const char* rel :
       {".config/app/x.swp", ".config/app/y~", ".config/app/._z", ".config/app/.DS_Store",
        ".config/app/.kestl", ".config/app/.github/workflow", ".config/app/.kestl-write-Ab12Cd"}) {
    home_.write(rel, "hidden");
  }
  home_.write(".config/app/settings", "shown");
  home_.write(".config/app/.gitignore", "*.log\n");
  home_.write(".config/app/plugin/.git/HEAD", "ref: refs/heads/main\n");
  home_.write(".config/app/plugin/init.lua", "plugin");
  home_.write(".vimrc.swp", "swap");

  const RunResult r = home_.kestl({"add", ".config/app", ".vimrc.swp"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, k_warn + "Skipped " + home_.path(".config/app/plugin").string() +
                       ": it is a git repository of its own. Add its files one by one if you want "
                       "them managed.\n\nACTION    TARGET    \n" +
                       k_ok + "Added   common/.config/app/.gitignore\n" + k_ok +
                       "Added   common/.config/app/settings\n\n" + k_info + "2 files added\n\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(names_below(common(".config/app")), (std::set<std::string>{".gitignore", "settings"}));
  expect_only_in_home(".vimrc.swp", "swap");
  expect_only_in_home(".config/app/plugin/init.lua", "plugin");
  const RunResult alone = home_.kestl({"add", ".vimrc.swp"});
  EXPECT_EQ(alone.out, "\n" + k_ok + "Nothing to do (1 skipped)\n");

  // A file of the nested repository can still be added on its own.
  ASSERT_EQ(home_.kestl({"add", ".config/app/plugin/init.lua"}).status, 0);
  expect_linked(".config/app/plugin/init.lua", common(".config/app/plugin/init.lua"), "plugin");

  // mv never renames a managed file to such a name.
  const RunResult mv = home_.kestl({"mv", ".config/app/settings", "settings.swp"});
  EXPECT_EQ(mv.status, 1);
  EXPECT_EQ(mv.err,
            "Error: Cannot move to .config/app/settings.swp: kestl never lists a file of "
            "that name, so it would be lost from view.\n");
  expect_linked(".config/app/settings", common(".config/app/settings"), "shown");
}

TEST(AddCommandHome, AddingADirectoryAroundTheRepositoryNeverEntersIt) {
  // The repository lives at ~/stuff/dots but is configured through a link, so the walk meets it
  // under a name that is not the configured one.
  Sandbox home;
  home.mkdir("stuff/dots");
  home.symlink("stuff/dots-link", home.path("stuff/dots"));
  ASSERT_EQ(home.kestl({"init", "--quiet", "--repo", "~/stuff/dots-link"}).status, 0);
  home.write("stuff/dots/common/.vimrc", "stored");
  home.write("stuff/.bashrc", "bash");

  const RunResult r = home.kestl({"add", "~/stuff"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\nACTION    TARGET    \n" + k_ok + "Added   common/stuff/.bashrc\n\n" + k_info +
                       "1 file added\n\n");
  EXPECT_EQ(home.link_target("stuff/.bashrc"), home.path("stuff/dots-link/common/stuff/.bashrc"));
  EXPECT_EQ(home.read("stuff/.bashrc"), "bash");
  EXPECT_EQ(home.read("stuff/dots/common/.vimrc"), "stored");
  EXPECT_EQ(home.link_target(".vimrc"), home.path("stuff/dots-link/common/.vimrc"));
  EXPECT_FALSE(home.exists("stuff/dots/common/stuff/dots"));
}

TEST_F(AddCommand, EmptyPathAndHomeItselfAreRefusedBeforeAnythingChanges) {
  home_.write(".bashrc", "bash");
  home_.write(".config/nvim/init.vim", "init");
  home_.symlink("home-link", home_.home());
  home_.mkdir(home_.repo() / ".kestl");  // choosing the storage reads the profile store, making it
  const std::set<std::string> before = home_state(home_);
  const std::string h = home_.home().string();
  const std::string home_error =
      ". Name the files or directories in it instead, for example `kestl add ~/.bashrc "
      "~/.config/nvim`.";
  struct Case {
    std::string path;
    stdfs::path cwd;  // empty: HOME
    std::string error;
  };
  const std::vector<Case> cases = {
      // An unset variable in `kestl add "$DOTFILE"`, typed in HOME or below it.
      {"", {}, "File does not exist: "},
      {"", ".config/nvim", "File does not exist: "},
      // What the shell makes of ~, and the forms kestl expands itself.
      {h, {}, "Cannot add the home directory itself: " + h + home_error},
      {h + "/", {}, "Cannot add the home directory itself: " + h + home_error},
      {"~", ".config", "Cannot add the home directory itself: " + h + home_error},
      {"$HOME/", {}, "Cannot add the home directory itself: " + h + home_error},
      {".", {}, "Cannot add the home directory itself: " + h + home_error},
      {"..", ".config", "Cannot add the home directory itself: " + h + home_error},
      {"home-link", {}, "Cannot add the home directory itself: " + h + "/home-link" + home_error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.path + "' in '" + c.cwd.string() + "'");
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"add", c.path}, {"add", "--dry-run", c.path}, {"add", ".bashrc", c.path}}) {
      const RunResult r = home_.kestl(args, {.cwd = c.cwd});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "Error: " + c.error + "\n");
    }
    EXPECT_EQ(home_state(home_), before);
    EXPECT_EQ(commit_subjects(home_), "");
  }
}

TEST_F(AddCommand, CommitsIntoTheDotfilesRepositoryWhereverGitDirPoints) {
  // As inside a git hook or an editor's terminal in another repository.
  const stdfs::path other = home_.root() / "other";
  ASSERT_EQ(home_.run({"git", "init", "-q", other.string()}).status, 0);
  home_.write(other / "own.txt", "own");
  ASSERT_EQ(home_.run({"git", "-C", other.string(), "add", "-A"}).status, 0);
  ASSERT_EQ(home_.run({"git", "-C", other.string(), "commit", "-q", "-m", "own"}).status, 0);
  const auto other_state = [&] {
    return home_.run({"git", "-C", other.string(), "log", "--format=%H %s", "--stat"}).out +
           home_.run({"git", "-C", other.string(), "status", "--porcelain"}).out;
  };
  const std::string before = other_state();
  home_.write(".bashrc", "bash");

  home_.set_env("GIT_DIR", (other / ".git").string());
  const RunResult r = home_.kestl({"add", ".bashrc"});
  home_.unset_env("GIT_DIR");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  expect_linked(".bashrc", common(".bashrc"), "bash");
  EXPECT_EQ(commit_subjects(home_), "kestl: add .bashrc to profile 'common'\n");
  EXPECT_EQ(repo_git(home_, {"ls-files"}).out, "common/.bashrc\n");
  EXPECT_EQ(repo_git(home_, {"status", "--porcelain"}).out, "");
  EXPECT_EQ(other_state(), before);
  EXPECT_EQ(home_.read(other / "own.txt"), "own");
}

TEST_F(AddCommand, ActiveProfileOutsideTheProfilesDirectoryIsRefused) {
  // A cloned repository's store can name any text as the active profile.
  home_.write(home_.repo() / ".kestl/profiles.json", R"({"active": "../.git", "profiles": {}})");
  const std::string git_config = home_.read(home_.repo() / ".git/config");
  home_.write("config", "[user]\n\tname = Someone Else\n");

  const RunResult r = home_.kestl({"add", "config", "--force"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: Failed to parse profiles file\n\nCaused by:\n    0: `active` in " +
                       (home_.repo() / ".kestl/profiles.json").string() +
                       " is not a valid profile name\n    1: Invalid profile name '../.git'. Use a "
                       "single name without path separators.\n");
  EXPECT_EQ(home_.read(home_.repo() / ".git/config"), git_config);
  EXPECT_FALSE(home_.is_symlink("config"));
  EXPECT_EQ(home_.read("config"), "[user]\n\tname = Someone Else\n");
}

TEST_F(AddCommand, PathsThatCannotBeAddedFailBeforeAnythingChanges) {
  home_.write(".bashrc", "bash");
  home_.write(home_.repo() / "common/.vimrc", "stored");
  home_.symlink("linked-storage", home_.repo() / "common");
  home_.write(home_.root() / "outside", "outside");
  ASSERT_EQ(home_.run({"mkfifo", home_.path("fifo").string()}).status, 0);
  const std::string h = home_.home().string();
  struct Case {
    std::string path;
    std::string error;
  };
  const std::vector<Case> cases = {
      {".missing", "File does not exist: " + h + "/.missing"},
      {"fifo", "Unsupported path type: " + h + "/fifo"},
      {(home_.root() / "outside").string(), "prefix not found"},
      {"~/.dotfiles", "Cannot add the repository itself: " + h + "/.dotfiles"},
      {".dotfiles/", "Cannot add the repository itself: " + h + "/.dotfiles"},
      {".dotfiles/common", "Cannot add a path inside the repository: " + h + "/.dotfiles/common"},
      {".dotfiles/common/.vimrc",
       "Cannot add a path inside the repository: " + h + "/.dotfiles/common/.vimrc"},
      {"linked-storage/.vimrc",
       "Cannot add a path inside the repository: " + h + "/linked-storage/.vimrc"},
      {"linked-storage", "Cannot add a path inside the repository: " + h + "/linked-storage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const RunResult r = home_.kestl({"add", ".bashrc", c.path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: " + c.error + "\n");
    expect_only_in_home(".bashrc", "bash");
    EXPECT_EQ(home_.read(home_.repo() / "common/.vimrc"), "stored");
    EXPECT_EQ(commit_subjects(home_), "");
  }
}

TEST_F(AddCommand, ExistingStoredCopyIsReplacedOnlyWithForce) {
  struct Case {
    std::string rel;
    stdfs::path old_copy;  // what the repository holds before, relative to common/
  };
  const std::vector<Case> cases = {{".gitconfig", ".gitconfig"},
                                   {".gitattributes", ".gitattributes/inner"}};
  const stdfs::path trash = trash_in_sandbox(home_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old_copy.string());
    home_.write(common(c.old_copy), "old");
    home_.write(c.rel, "new");
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"add", c.rel}, {"add", "--dry-run", c.rel}}) {
      const RunResult refused = home_.kestl(args);
      EXPECT_EQ(refused.status, 1);
      EXPECT_EQ(refused.err, "Error: File already exists in profile 'common': " + c.rel +
                                 ". Use --force to replace it.\n");
      EXPECT_FALSE(home_.is_symlink(c.rel));
      EXPECT_EQ(home_.read(common(c.old_copy)), "old");
    }

    const RunResult planned = home_.kestl({"add", "--dry-run", "--force", c.rel});
    ASSERT_EQ(planned.status, 0) << planned.err;
    EXPECT_NE(planned.out.find("Would add (old moved to trash)   common/" + c.rel),
              std::string::npos)
        << planned.out;
    EXPECT_EQ(home_.read(common(c.old_copy)), "old");
    EXPECT_FALSE(home_.exists(trash / "files" / c.rel));

    const RunResult r = home_.kestl({"add", "--force", c.rel});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(k_ok + "Added (old moved to trash)   common/" + c.rel), std::string::npos)
        << r.out;
    expect_linked(c.rel, common(c.rel), "new");
    // The replaced copy, a whole directory included, is in the trash with its bytes.
    EXPECT_EQ(home_.read(trash / "files" / c.old_copy), "old");
    EXPECT_TRUE(home_.exists(trash / "info" / (c.rel + ".trashinfo")));
  }
  EXPECT_EQ(names_below(trash / "files"),
            (std::set<std::string>{".gitattributes", ".gitattributes/inner", ".gitconfig"}));
}

TEST_F(AddCommand, DryRunPlansWithoutChangingAnything) {
  home_.write(".bashrc", "bash");
  home_.write(".config/git/config", "git");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"add", "--dry-run", ".bashrc", ".config/git"},
       "\nACTION      TARGET      \nWould add   common/.bashrc\nWould add   "
       "common/.config/git/config\n\n" +
           k_info + "[dry-run] 2 files added\n"},
      {{"add", "--dry-run", "--nolink", ".bashrc"},
       "\nACTION" + std::string(15, ' ') + "TARGET" + std::string(15, ' ') +
           "\nWould add (nolink)   common/.bashrc" + std::string(7, ' ') + "\n\n" + k_info +
           "[dry-run] 1 file added\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const RunResult r = home_.kestl(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    expect_only_in_home(".bashrc", "bash");
    expect_only_in_home(".config/git/config", "git");
    EXPECT_FALSE(home_.exists(home_.repo() / ".kestlignore"));
    EXPECT_EQ(commit_subjects(home_), "");
  }
}

TEST_F(AddCommand, NolinkStoresTheFileWithoutLinkAndIgnoresItsPath) {
  // A stored file whose link is missing shows whether apply ran after the add.
  home_.write(home_.repo() / "common/.profile", "profile");
  home_.write(".bashrc", "bash");

  const RunResult r = home_.kestl({"add", "--nolink", ".bashrc"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\nACTION" + std::string(13, ' ') + "TARGET" + std::string(13, ' ') + "\n" +
                       k_ok + "Added (nolink)   common/.bashrc" + std::string(5, ' ') + "\n\n" +
                       k_info + "1 file added\n");
  EXPECT_FALSE(home_.exists(".bashrc"));
  EXPECT_EQ(home_.read(common(".bashrc")), "bash");
  EXPECT_EQ(home_.read(home_.repo() / ".kestlignore"), ".bashrc\n");
  EXPECT_FALSE(home_.exists(".profile"));
  EXPECT_EQ(commit_subjects(home_), "kestl: add .bashrc to profile 'common'\n");

  home_.write(".zshrc", "zsh");
  ASSERT_EQ(home_.kestl({"add", ".zshrc"}).status, 0);
  expect_linked(".profile", common(".profile"), "profile");
}

TEST_F(AddCommand, NolinkOnALinkedFileRemovesOnlyTheLink) {
  home_.write(".config/git/config", "git");
  ASSERT_EQ(home_.kestl({"add", ".config/git/config"}).status, 0);

  const RunResult r = home_.kestl({"add", "--nolink", ".config/git/config"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(k_ok + "Added (nolink)   common/.config/git/config"), std::string::npos)
      << r.out;
  EXPECT_FALSE(home_.exists(".config/git/config"));
  EXPECT_EQ(home_.read(common(".config/git/config")), "git");
  EXPECT_EQ(home_.read(home_.repo() / ".kestlignore"), "**/.config/git/config\n");

  // The nested path stays out of management: apply does not link it again.
  ASSERT_EQ(home_.kestl({"apply"}).status, 0);
  EXPECT_FALSE(home_.exists(".config/git/config"));
}

TEST_F(AddCommand, LinkToAFileOutsideTheRepositoryIsStoredAsACopy) {
  home_.write(home_.root() / "shared/vimrc", "set hlsearch\n");
  home_.symlink(".vimrc", home_.root() / "shared/vimrc");

  const RunResult r = home_.kestl({"add", ".vimrc"});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_linked(".vimrc", common(".vimrc"), "set hlsearch\n");
  EXPECT_FALSE(home_.is_symlink(common(".vimrc")));
  EXPECT_EQ(home_.read(home_.root() / "shared/vimrc"), "set hlsearch\n");
}

TEST(AddCommandProfile, ChoosesTheStorage) {
  struct Case {
    std::string active;  // JSON value
    std::vector<std::string> options;
    stdfs::path stored;  // relative to the repository
    std::string row;
    std::string commit;
  };
  const std::vector<Case> cases = {
      {"null", {}, "common/.bashrc", "common/.bashrc", "add .bashrc to profile 'common'"},
      {"\"work\"", {}, "profiles/work/.bashrc", "work/.bashrc", "add .bashrc to profile 'work'"},
      {"\"work\"",
       {"--profile", "no-profile"},
       "common/.bashrc",
       "common/.bashrc",
       "add .bashrc to profile 'common'"},
      {"null",
       {"--profile", "work"},
       "profiles/work/.bashrc",
       "work/.bashrc",
       "add .bashrc to profile 'work'"},
      {"null",
       {"--profile", "default"},
       ".bashrc",
       "default/.bashrc",
       "add .bashrc to profile 'default'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.string() + " " + c.active);
    Sandbox home;
    init_repository(home);
    home.write(home.repo() / ".kestl/profiles.json",
               "{\"active\": " + c.active + ", \"profiles\": {\"work\": {}}}");
    home.write(".bashrc", "bash");
    std::vector<std::string> args = {"add", ".bashrc"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = home.kestl(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(k_ok + "Added   " + c.row + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(home.read(home.repo() / c.stored), "bash");
    EXPECT_EQ(home.run({"git", "-C", home.repo().string(), "log", "--format=%s"}).out,
              "kestl: " + c.commit + "\n");
  }
}

TEST_F(AddCommand, UnusableProfileFailsBeforeAnythingChanges) {
  home_.write(".bashrc", "bash");
  struct Case {
    std::string profile;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a/b", "Invalid profile name 'a/b'. Use a single name without path separators."},
      {" work", "Invalid profile name ' work'. Use a single name without path separators."},
      {"ghost", "Profile 'ghost' not found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    const RunResult r = home_.kestl({"add", "--profile", c.profile, ".bashrc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: " + c.error + "\n");
    expect_only_in_home(".bashrc", "bash");
  }
}

TEST_F(AddCommand, SeveralPathsCommitOnceAsTargets) {
  home_.write(".bashrc", "bash");
  home_.write(".zshrc", "zsh");
  const RunResult r = home_.kestl({"add", ".bashrc", ".zshrc"});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_linked(".bashrc", common(".bashrc"), "bash");
  expect_linked(".zshrc", common(".zshrc"), "zsh");
  EXPECT_EQ(commit_subjects(home_), "kestl: add 2 targets to profile 'common'\n");
}

TEST(AddCommandNested, TargetsInsideOneAnotherAddEachFileOnce) {
  const std::vector<std::vector<std::string>> cases = {
      {".config/app", ".config"},
      {".config", ".config/app"},
      {".config/app/a", ".config"},
      {".config/app", ".config/app"},
  };
  for (const std::vector<std::string>& targets : cases) {
    SCOPED_TRACE(targets.front() + " " + targets.back());
    Sandbox home;
    init_repository(home);
    home.write(".config/app/a", "a");
    home.write(".config/app/sub/b", "b");
    std::vector<std::string> args = {"add", "--quiet"};
    args.insert(args.end(), targets.begin(), targets.end());
    const RunResult r = home.kestl(args);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* rel : {".config/app/a", ".config/app/sub/b"}) {
      EXPECT_EQ(home.link_target(rel), home.repo() / "common" / rel);
      EXPECT_FALSE(home.is_symlink(home.repo() / "common" / rel));
    }
  }
}

TEST_F(AddCommand, WithoutPathsAsksForTheFile) {
  home_.write(".bashrc", "bash");
  const RunResult r = home_.kestl({"add"}, {.stdin_text = "~/.bashrc\r", .tty = true});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("File path"), std::string::npos) << r.out;
  expect_linked(".bashrc", common(".bashrc"), "bash");
  EXPECT_EQ(commit_subjects(home_),
            "kestl: add " + home_.path(".bashrc").string() + " to profile 'common'\n");
}

TEST_F(AddCommand, FileThatCannotBeMovedStaysInHomeAndEarlierFilesStayAdded) {
  home_.write(".bashrc", "bash");
  home_.write(".zshrc", "zsh");
  const ScopedImmutable pinned(home_.path(".zshrc"));
  if (!pinned.set()) {
    GTEST_SKIP() << "the file system does not take the immutable attribute here";
  }
  const RunResult r = home_.kestl({"add", ".bashrc", ".zshrc"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: Operation not permitted\n");
  expect_linked(".bashrc", common(".bashrc"), "bash");
  expect_only_in_home(".zshrc", "zsh");
}

TEST_F(AddCommand, StorageOnAnotherFileSystemReceivesTheFile) {
  home_.mkdir(home_.repo() / "common");
  ScopedMount storage(home_.repo() / "common");
  if (!storage.tmpfs("size=1m")) {
    GTEST_SKIP() << "mounting is not permitted here";
  }
  home_.write(".config/app/settings", "settings");
  home_.write(".bashrc", "bash");
  const RunResult r = home_.kestl({"add", ".bashrc", ".config/app"});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_linked(".bashrc", common(".bashrc"), "bash");
  expect_linked(".config/app/settings", common(".config/app/settings"), "settings");
  EXPECT_EQ(names_below(home_.repo() / "common"),
            (std::set<std::string>{".bashrc", ".config", ".config/app", ".config/app/settings"}));
}

TEST_F(AddCommand, FullStorageOnAnotherFileSystemLeavesTheFileInHome) {
  home_.mkdir(home_.repo() / "common");
  ScopedMount storage(home_.repo() / "common");
  if (!storage.tmpfs("size=16k")) {
    GTEST_SKIP() << "mounting is not permitted here";
  }
  const std::string big(std::size_t{256} * 1024, 'x');
  home_.write(".bashrc", "bash");
  home_.write(".big", big);
  const RunResult r = home_.kestl({"add", ".bashrc", ".big"});
  EXPECT_EQ(r.status, 1);
  // The error names the file: "No space left on device" alone leaves the user guessing where.
  EXPECT_EQ(r.err, "Error: " + home_.repo().string() + "/common/.big: No space left on device\n");
  expect_linked(".bashrc", common(".bashrc"), "bash");
  expect_only_in_home(".big", big);
  EXPECT_EQ(names_below(home_.repo() / "common"), (std::set<std::string>{".bashrc"}));
}

TEST_F(AddCommand, FileThatIsCopiedButCannotBeRemovedEndsInExactlyOnePlace) {
  // A read-only bind is another mount, so the move copies the file and then fails to remove it.
  home_.write(".config/app/settings", "settings");
  home_.write(".bashrc", "bash");
  ScopedMount read_only(home_.path(".config/app"));
  if (!read_only.read_only_bind()) {
    GTEST_SKIP() << "mounting is not permitted here";
  }
  const RunResult r = home_.kestl({"add", ".bashrc", ".config/app/settings"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: Read-only file system\n");
  expect_linked(".bashrc", common(".bashrc"), "bash");
  expect_only_in_home(".config/app/settings", "settings");
  EXPECT_EQ(names_below(home_.repo() / "common/.config"), (std::set<std::string>{"app"}));
}

TEST_F(AddCommand, ForceNeverRemovesTheFileBeingAdded) {
  // A storage directory linked back into HOME would make the stored copy the file itself.
  home_.write(".config/app/settings", "settings");
  home_.symlink(home_.repo() / "common/.config", home_.path(".config"));
  const RunResult through_link = home_.kestl({"add", "--force", ".config/app/settings"});
  EXPECT_EQ(through_link.status, 1);
  EXPECT_EQ(through_link.err, "Error: Cannot store " + home_.path(".config/app/settings").string() +
                                  ": " + common(".config/app/settings").string() +
                                  " leads out of the repository\n");
  EXPECT_EQ(home_.read(".config/app/settings"), "settings");
  EXPECT_FALSE(home_.is_symlink(".config/app/settings"));

  // A HOME link into the stored directory it would replace.
  home_.write(common(".foo/bar"), "bar");
  home_.symlink(".foo", common(".foo/bar"));
  const RunResult into_copy = home_.kestl({"add", "--force", ".foo"});
  EXPECT_EQ(into_copy.status, 1);
  EXPECT_EQ(into_copy.err, "Error: Cannot replace " + common(".foo").string() + ": " +
                               home_.path(".foo").string() + " links into it\n");
  EXPECT_EQ(home_.read(common(".foo/bar")), "bar");
  EXPECT_EQ(home_.link_target(".foo"), common(".foo/bar"));
}

TEST_F(AddCommand, FileTheActiveProfileHasAVariantOfEndsLinkedToTheVariant) {
  home_.write(home_.repo() / "profiles/work/.config/app/b", "work");
  home_.write(home_.repo() / "profiles/work/.gitconfig", "work");
  home_.write(home_.repo() / ".kestl/profiles.json", home_and_work_store("\"work\""));
  home_.write(".config/app/a", "a");
  home_.write(".config/app/b", "mine");
  home_.write(".config/app/c", "c");
  home_.write(".gitconfig", "mine");
  home_.write(".vimrc", "vim");

  const RunResult directory = home_.kestl({"add", "--profile", "no-profile", ".config/app"});
  ASSERT_EQ(directory.status, 0) << directory.err;
  EXPECT_EQ(home_.read(common(".config/app/b")), "mine");
  EXPECT_EQ(home_.link_target(".config/app/b"), home_.repo() / "profiles/work/.config/app/b");
  expect_linked(".config/app/a", common(".config/app/a"), "a");
  expect_linked(".config/app/c", common(".config/app/c"), "c");

  const RunResult paths = home_.kestl({"add", "--profile", "no-profile", ".gitconfig", ".vimrc"});
  ASSERT_EQ(paths.status, 0) << paths.err;
  EXPECT_EQ(home_.read(common(".gitconfig")), "mine");
  EXPECT_EQ(home_.link_target(".gitconfig"), home_.repo() / "profiles/work/.gitconfig");
  expect_linked(".vimrc", common(".vimrc"), "vim");
}

TEST_F(AddCommand, StoredCopyIsNotReplacedByTheCopyOfAHomeLinkEither) {
  home_.write(common(".inputrc"), "old");
  home_.write(home_.root() / "elsewhere/inputrc", "new");
  home_.symlink(".inputrc", home_.root() / "elsewhere/inputrc");
  const RunResult r = home_.kestl({"add", ".inputrc"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "Error: File already exists in profile 'common': .inputrc. Use --force to replace it.\n");
  EXPECT_EQ(home_.link_target(".inputrc"), home_.root() / "elsewhere/inputrc");
  EXPECT_EQ(home_.read(common(".inputrc")), "old");
  EXPECT_EQ(names_below(home_.repo() / "common"), (std::set<std::string>{".inputrc"}));
}

TEST_F(AddCommand, StorageDirectoryLinkedOutDeepInADirectoryStopsTheAddThere) {
  // The files before it are stored; the one it would take never leaves HOME.
  home_.write(".config/app/a/x", "x");
  home_.write(".config/app/b/y", "y");
  home_.write(home_.root() / "elsewhere/keep", "keep");
  home_.write(common(".config/app/a/old"), "old");
  home_.symlink(common(".config/app/b"), home_.root() / "elsewhere");
  const RunResult r = home_.kestl({"add", ".config/app"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: Cannot store " + home_.path(".config/app/b/y").string() + ": " +
                       common(".config/app/b/y").string() + " leads out of the repository\n");
  expect_linked(".config/app/a/x", common(".config/app/a/x"), "x");
  expect_only_in_home(".config/app/b/y", "y");
  EXPECT_FALSE(stdfs::exists(home_.root() / "elsewhere/y"));
}

}  // namespace
}  // namespace kestl::test
