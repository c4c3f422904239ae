#include "link/store.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/captured_fd.hpp"
#include "support/repository.hpp"
#include "support/scoped_env.hpp"
#include "support/symbols.hpp"
#include "support/temp_dir.hpp"

namespace kestl::link {
namespace {

namespace stdfs = std::filesystem;
using test::CapturedFd;
using test::k_ok;
using test::read_file;
using test::ScopedEnv;
using test::tree_of;
using test::write_file;

constexpr const char* k_private_key = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn\n";

// What one run of add's storing gave: its error or its rows, and what it printed.
struct Stored {
  std::string error;  // empty when it succeeded
  std::vector<std::string> rows;
  std::size_t count = 0;
  std::size_t skipped = 0;
  std::string out;
};

class StorerTest : public test::HomeTree {
 protected:
  StorerTest() { write_file(home() / ".bashrc", "alias ll='ls -l'\n"); }

  stdfs::path stored(const stdfs::path& rel) const { return root() / "common" / rel; }

  // Examines `texts`, then stores every target, as add does, into the shared storage.
  Stored add(const std::vector<std::string>& texts, StoreOptions options = {},
             const char* ignore = "") const {
    const repo::Repo repo{{}, root(), home()};
    const repo::GitignoreMatcher matcher = repo::GitignoreMatcher::from_text(ignore);
    const std::unique_ptr<FileSystem> files = make_file_system(false);
    Storer storer(repo, repo::Storage::no_profile(), root() / "common", matcher, options, *files);
    CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::file);
    const Result<void> done = [&]() -> Result<void> {
      KESTL_TRY_ASSIGN(std::vector<StoreTarget> targets, storer.examine(texts));
      for (StoreTarget& target : targets) {
        KESTL_TRY(storer.store(target));
      }
      return {};
    }();
    Stored result;
    result.out = out.finish();
    if (!done) {
      result.error = done.error().message();
    }
    for (const ui::ActionRow& row : storer.take_rows()) {
      result.rows.push_back(row.label + " " + row.target);
    }
    result.count = storer.count();
    result.skipped = storer.skipped();
    return result;
  }

  ScopedEnv locale_{"LC_ALL", "C.UTF-8"};
  ScopedEnv no_color_{"NO_COLOR", ""};
};

TEST_F(StorerTest, RefusesWhatCannotBeAddedBeforeAnythingChanges) {
  write_file(home() / ".ssh/id_ed25519", k_private_key);
  write_file(home() / ".ssh/config", "Host *\n");
  write_file(base() / "elsewhere/notes", "outside\n");
  write_file(stored(".vimrc"), "set nu\n");
  ASSERT_EQ(::mkfifo((home() / "pipe").c_str(), 0600), 0);
  stdfs::create_directory_symlink(home(), home() / "home-link");
  const std::string refused_key =
      "Refusing to add ~/.ssh/id_ed25519: it holds a private key, which git would keep in plain "
      "text.\n\n  tip: `kestl secret add ~/.ssh/id_ed25519` keeps it encrypted instead; --force "
      "adds it anyway";
  const std::string whole_home =
      ". Name the files or directories in it instead, for example `kestl add ~/.bashrc "
      "~/.config/nvim`.";
  struct Case {
    std::vector<std::string> texts;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"~/.missing"}, "File does not exist: " + (home() / ".missing").string()},
      {{""}, "File does not exist: "},
      {{"~/pipe"}, "Unsupported path type: " + (home() / "pipe").string()},
      {{(base() / "elsewhere/notes").string()}, "prefix not found"},
      {{"~"}, "Cannot add the home directory itself: " + home().string() + whole_home},
      {{"~/home-link"},
       "Cannot add the home directory itself: " + (home() / "home-link").string() + whole_home},
      {{root().string()}, "Cannot add the repository itself: " + root().string()},
      {{stored(".vimrc").string()},
       "Cannot add a path inside the repository: " + stored(".vimrc").string()},
      {{"~/.ssh/id_ed25519"}, refused_key},
      {{"~/.ssh"}, refused_key},
      // A later target's refusal stops the earlier ones too.
      {{"~/.bashrc", "~/.missing"}, "File does not exist: " + (home() / ".missing").string()},
  };
  const std::set<std::string> before = tree_of(base());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts.back());
    EXPECT_EQ(add(c.texts).error, c.error);
    EXPECT_EQ(tree_of(base()), before);
  }
}

TEST_F(StorerTest, PrivateKeysPassWithForceOrNolinkOrWithoutWarnings) {
  struct Case {
    const char* name;
    StoreOptions options;
    std::string row;
  };
  const Case cases[] = {
      {"force", {.force = true}, k_ok + "Added common/.ssh/id_ed25519"},
      {"nolink", {.nolink = true}, k_ok + "Added (nolink) common/.ssh/id_ed25519"},
      {"warn_secrets off", {.warn_secrets = false}, k_ok + "Added common/.ssh/id_ed25519"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    stdfs::remove_all(root() / "common", ec);
    stdfs::remove_all(home() / ".ssh", ec);
    write_file(home() / ".ssh/id_ed25519", k_private_key);
    const Stored added = add({"~/.ssh/id_ed25519"}, c.options);
    EXPECT_EQ(added.error, "");
    EXPECT_EQ(added.rows, std::vector<std::string>{c.row});
    EXPECT_EQ(read_file(stored(".ssh/id_ed25519")), k_private_key);
    EXPECT_EQ(stdfs::is_symlink(home() / ".ssh/id_ed25519"), !c.options.nolink);
  }
}

TEST_F(StorerTest, StoresTheFilesOfNestedTargetsOnceAndPassesOverWhatItMustNot) {
  struct Case {
    std::vector<std::string> texts;
    std::vector<std::string> rows;
  };
  const std::string a = k_ok + "Added common/.config/a";
  const std::string init = k_ok + "Added common/.config/nvim/init.vim";
  const std::string lua = k_ok + "Added common/.config/nvim/lua/p.lua";
  const Case cases[] = {
      // The second target's files were stored with the first: walked again, they are links.
      {{"~/.config", "~/.config/nvim", "~/.config/linked"}, {a, init, lua}},
      {{"~/.config/linked", "~/.config/nvim", "~/.config"}, {init, lua, a}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts.front());
    std::error_code ec;
    stdfs::remove_all(home() / ".config", ec);
    stdfs::remove_all(root() / "common", ec);
    for (const char* rel : {"a", "nvim/init.vim", "nvim/lua/p.lua", "app.log", "x.swp",
                            "proj/.git/HEAD", "proj/main.c"}) {
      write_file(home() / ".config" / rel, rel);
    }
    write_file(stored(".config/linked"), "linked\n");
    stdfs::create_symlink(stored(".config/linked"), home() / ".config/linked");

    const Stored added = add(c.texts, {}, "*.log\n");
    EXPECT_EQ(added.error, "");
    EXPECT_EQ(added.rows, c.rows);
    EXPECT_EQ(added.count, 3U);
    // The link already in place and the name the scan never reports; ignored files go uncounted.
    EXPECT_EQ(added.skipped, 2U);
    EXPECT_TRUE(added.out.starts_with(test::k_warn + "Skipped " +
                                      (home() / ".config/proj").string() +
                                      ": it is a git repository of its own. Add its files one "
                                      "by one if you want them managed.\n"))
        << added.out;
    for (const char* rel : {"a", "nvim/init.vim", "nvim/lua/p.lua"}) {
      EXPECT_EQ(stdfs::read_symlink(home() / ".config" / rel, ec), stored(".config") / rel) << rel;
      EXPECT_EQ(read_file(stored(".config") / rel), rel);
    }
    for (const char* rel : {"app.log", "x.swp", "proj/main.c"}) {
      EXPECT_TRUE(stdfs::is_regular_file(stdfs::symlink_status(home() / ".config" / rel))) << rel;
    }
  }
}

TEST_F(StorerTest, ReplacesAStoredCopyOnlyWithForce) {
  ScopedEnv trash("XDG_DATA_HOME", (base() / "data").string());
  write_file(stored(".bashrc"), "old\n");

  const Stored refused = add({"~/.bashrc"});
  EXPECT_EQ(refused.error,
            "File already exists in profile 'common': .bashrc. Use --force to "
            "replace it.");
  EXPECT_FALSE(stdfs::is_symlink(home() / ".bashrc"));
  EXPECT_EQ(read_file(stored(".bashrc")), "old\n");

  const Stored forced = add({"~/.bashrc"}, {.force = true});
  EXPECT_EQ(forced.error, "");
  EXPECT_EQ(forced.rows,
            std::vector<std::string>{k_ok + "Added (old moved to trash) common/.bashrc"});
  EXPECT_EQ(read_file(stored(".bashrc")), "alias ll='ls -l'\n");
  EXPECT_EQ(read_file(base() / "data/Trash/files/.bashrc"), "old\n");
}

TEST_F(StorerTest, RefusesADestinationThatLeadsOutOfTheRepositoryOrUnderTheLinkStored) {
  ScopedEnv trash("XDG_DATA_HOME", (base() / "data").string());
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::string text;
    StoreOptions options;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a stored directory linked out of the repository",
       [&] {
         stdfs::create_directories(root() / "common");
         stdfs::create_directory_symlink(base() / "elsewhere", stored(".config"));
         write_file(home() / ".config/app.conf", "x\n");
       },
       "~/.config/app.conf",
       {},
       "Cannot store " + (home() / ".config/app.conf").string() + ": " +
           stored(".config/app.conf").string() + " leads out of the repository"},
      {"a HOME link into the stored copy it would replace",
       [&] {
         write_file(stored(".vimrc/inner"), "x\n");
         stdfs::create_symlink(stored(".vimrc/inner"), home() / ".vimrc");
       },
       "~/.vimrc",
       {.force = true},
       "Cannot replace " + stored(".vimrc").string() + ": " + (home() / ".vimrc").string() +
           " links into it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    const std::set<std::string> before = tree_of(base());
    EXPECT_EQ(add({c.text}, c.options).error, c.error);
    EXPECT_EQ(tree_of(base()), before);
  }
}

}  // namespace
}  // namespace kestl::link
