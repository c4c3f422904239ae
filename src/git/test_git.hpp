#pragma once

// Helpers for the git layer's tests: a private git configuration for this process and its
// children, scratch repositories, and a look at their history.

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "util/process.hpp"

namespace kestl::git::testing {

using test::ScopedEnv;
using test::TempDir;
using test::write_file;

// Points git at a configuration of our own (an identity and the branch name "main") and away
// from the system's, the developer's and any variables that would choose an identity or a
// repository for it. Everything is restored when the fixture ends.
class GitTest : public ::testing::Test {
 protected:
  GitTest() {
    write_file(global_config(),
               "[user]\n\tname = Kestl Test\n\temail = test@example.com\n"
               "[init]\n\tdefaultBranch = main\n");
    set_env("GIT_CONFIG_GLOBAL", global_config().string());
    set_env("GIT_CONFIG_NOSYSTEM", "1");
    set_env("GIT_CEILING_DIRECTORIES", dir_.path().string());
    for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_AUTHOR_NAME",
                             "GIT_AUTHOR_EMAIL", "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL",
                             "EMAIL", "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_COUNT"}) {
      set_env(name, std::nullopt);
    }
  }

 public:
  ~GitTest() override {
    while (!scoped_.empty()) {
      scoped_.pop_back();  // newest first, so a variable set twice gets its first value back
    }
  }

 protected:
  // Sets (or, given nothing, unsets) a variable until the test ends.
  void set_env(const char* name, const std::optional<std::string>& value) {
    scoped_.push_back(std::make_unique<ScopedEnv>(name, value));
  }

  // A new directory `name` in the scratch area (not yet a git repository).
  std::filesystem::path make_dir(const std::string& name) const {
    auto path = dir_.path() / "work" / name;
    std::filesystem::create_directories(path);
    return path;
  }

  // A directory `name` turned into a git repository with one commit.
  std::filesystem::path make_repo(const std::string& name) const {
    auto path = make_dir(name);
    git(path, {"init", "-q"});
    write_file(path / "first.txt", "one\n");
    git(path, {"add", "-A"});
    git(path, {"commit", "-q", "-m", "first"});
    return path;
  }

  std::filesystem::path global_config() const { return dir_.path() / "gitconfig"; }

  // A directory holding `name`, a shell script with `body`, for use as PATH.
  std::filesystem::path fake_program(const std::string& name, const std::string& body) const {
    auto bin = dir_.path() / "bin";
    write_file(bin / name, "#!/bin/sh\n" + body);
    ::chmod((bin / name).c_str(), 0755);
    return bin;
  }

  // Runs git in `repo` and returns its standard output; a failure fails the test.
  static std::string git(const std::filesystem::path& repo, std::vector<std::string> args) {
    args.insert(args.begin(), "git");
    const process::ProcessResult result = test::run_or_fail({.argv = args, .cwd = repo});
    EXPECT_TRUE(result.ok()) << result.err;
    return result.out;
  }

  static int commit_count(const std::filesystem::path& repo) {
    return std::stoi(git(repo, {"rev-list", "--count", "HEAD"}));
  }

  // The last commit's message as stored (git ends it with a newline).
  static std::string last_message(const std::filesystem::path& repo) {
    return git(repo, {"log", "-1", "--pretty=format:%B"});
  }

 private:
  TempDir dir_;
  std::vector<std::unique_ptr<ScopedEnv>> scoped_;
};

}  // namespace kestl::git::testing
