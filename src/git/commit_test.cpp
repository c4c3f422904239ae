#include "git/commit.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include "git/test_git.hpp"
#include "support/captured_fd.hpp"

namespace kestl::git {
namespace {

using test::write_file;
using testing::GitTest;
using CapturedFd = test::CapturedFd;

TEST(AutoCommitEnabled, NeedsAllThreeSwitches) {
  struct Case {
    bool auto_commit;
    bool available;
    std::optional<bool> enable;
    bool enabled;
  };
  const std::vector<Case> cases = {
      {true, true, std::nullopt, true},   {true, true, true, true},
      {true, true, false, false},         {false, true, std::nullopt, false},
      {true, false, std::nullopt, false}, {false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.auto_commit << c.available << c.enable.has_value()
                                      << c.enable.value_or(false));
    repo::Config config;
    config.git.auto_commit = c.auto_commit;
    config.git.available = c.available;
    config.git.enable = c.enable;
    EXPECT_EQ(auto_commit_enabled(config), c.enabled);
  }
}

class AutoCommit : public GitTest {
 protected:
  AutoCommit() {
    set_env("LC_ALL", std::nullopt);
    set_env("LC_CTYPE", std::nullopt);
    set_env("LANG", "C.UTF-8");
    set_env("NO_COLOR", "1");
    repo_.root = make_repo("repo");
    repo_.home = make_dir("home");
  }

  // Runs auto_commit and returns what it printed on standard output.
  std::string commit(std::string_view message) {
    CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::file);
    auto_commit(repo_, message);
    return out.finish();
  }

  repo::Repo repo_;
};

TEST_F(AutoCommit, CommitsOnceWithTheKestlPrefix) {
  write_file(repo_.root / "new.txt", "new\n");
  EXPECT_EQ(commit("profile set work"), "");
  EXPECT_EQ(commit_count(repo_.root), 2);
  EXPECT_EQ(last_message(repo_.root), "kestl: profile set work\n");
}

TEST_F(AutoCommit, UnchangedIndexMakesNoCommitAndPrintsNothing) {
  EXPECT_EQ(commit("profile set work"), "");
  EXPECT_EQ(commit_count(repo_.root), 1);
}

TEST_F(AutoCommit, EachSwitchTurnsItOffSilently) {
  write_file(repo_.root / "new.txt", "new\n");
  const repo::Config defaults;
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    repo_.config = defaults;
    if (which == 0) {
      repo_.config.git.enable = false;
    } else if (which == 1) {
      repo_.config.git.auto_commit = false;
    } else {
      repo_.config.git.available = false;
    }
    EXPECT_EQ(commit("profile set work"), "");
    EXPECT_EQ(commit_count(repo_.root), 1);
  }
}

TEST_F(AutoCommit, RepositoryWithoutGitIsLeftAlone) {
  repo_.root = make_dir("plain");
  write_file(repo_.root / "new.txt", "new\n");
  set_env("PATH", make_dir("empty").string());
  EXPECT_EQ(commit("profile set work"), "");
  EXPECT_FALSE(std::filesystem::exists(repo_.root / ".git"));
}

TEST_F(AutoCommit, FailureIsOnlyAWarningWithTheMessage) {
  const auto empty_config = make_dir("config") / "empty";
  write_file(empty_config, "");
  set_env("GIT_CONFIG_GLOBAL", empty_config.string());
  git(repo_.root, {"config", "user.useConfigOnly", "true"});
  write_file(repo_.root / "new.txt", "new\n");

  const std::string printed = commit("profile set work");
  EXPECT_TRUE(printed.starts_with("\u26A0 Automatic commit failed: git commit failed: "))
      << printed;
  EXPECT_NE(printed.find("Please tell me who you are"), std::string::npos);
  EXPECT_EQ(commit_count(repo_.root), 1);
}

TEST_F(AutoCommit, GitThatCannotStartIsAWarning) {
  write_file(repo_.root / "new.txt", "new\n");
  set_env("PATH", make_dir("empty").string());
  EXPECT_EQ(commit("profile set work"),
            "\u26A0 Automatic commit failed: No such file or directory\n");
}

}  // namespace
}  // namespace kestl::git
