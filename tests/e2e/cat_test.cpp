/*
 * End-to-end tests of cat against repositories where each file's content is its own repository
 * path, so the printed text shows which storage a target resolved to. The cases cover the active
 * profile against --profile, ~ and storage-prefixed targets, the config target, refusals and read
 * errors, paging on a terminal and the picker shown when no target is given.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/repository.hpp"
#include "support/sandbox.hpp"

namespace kestl::test {
namespace {

// Each file's content is its own repository path, without a final newline.
const std::vector<std::string> k_files = {"common/.bashrc", "profiles/work/.bashrc",
                                          "common/.config/nvim/init.vim",
                                          "common/.config/nvim/lua/plugins.lua"};

TEST(Cat, WritesTheChosenFileUnchanged) {
  struct Case {
    std::string active;
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {"null", {".bashrc"}, "common/.bashrc"},
      {"\"work\"", {"~/.bashrc"}, "profiles/work/.bashrc"},
      {"\"work\"", {".bashrc", "--profile", "no-profile"}, "common/.bashrc"},
      {"null", {".bashrc", "--profile", "work"}, "profiles/work/.bashrc"},
      {"\"work\"", {"common/.bashrc"}, "common/.bashrc"},
      {"null", {".config/nvim/init.vim", "--less"}, "common/.config/nvim/init.vim"},
      {"null", {"config"}, "[core]\nrepo = \"~/.dotfiles\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " with active " + c.active);
    Sandbox home;
    // c.active is the active profile as a JSON literal ("null" or "\"work\""), so the quotes
    // inside the string are needed.
    make_repository(home, k_files, c.active);
    // Written after the repository so the "config" case prints this exact text.
    home.write(home.config_path(), "[core]\nrepo = \"~/.dotfiles\"\n");
    std::vector<std::string> args{"cat"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = home.kestl(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // With work active, .bashrc resolves to the profile's copy, while --profile no-profile or an
    // explicit common/ path reads the shared one.
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

TEST(Cat, RefusalsAndReadErrorsAreReportedAsTheyAre) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"~/.config/nvim"}, "Error: Target is a directory: ~/.config/nvim\n"},
      {{".config/nvim", "--profile", "common"}, "Error: Target is a directory: .config/nvim\n"},
      {{".nothing"}, "Error: Target is not managed: .nothing\n"},
      {{".bashrc", "--profile", "ghost"}, "Error: Profile 'ghost' not found.\n"},
      {{".latin1"}, "Error: stream did not contain valid UTF-8\n"},
      {{"config"}, "Error: No such file or directory\n"},
  };
  // One sandbox is shared by all cases, since none of them changes the repository.
  Sandbox home;
  make_repository(home, k_files);
  // The lone 0xE9 byte is not followed by a continuation byte, so the file is not valid UTF-8 and
  // cat fails instead of printing it.
  home.write(home.repo() / "common/.latin1", "caf\xE9\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::vector<std::string> args{"cat"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = home.kestl(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // No config file is written in this test, so the "config" target fails with the system's
    // file-not-found text.
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(Cat, LessSendsTheTextThroughThePagerOnATerminal) {
  Sandbox home;
  make_repository(home, {"common/.bashrc"});
  home.write(home.repo() / "common/.bashrc", "alias ll='ls -l'\nexport EDITOR=vi\n");
  // The sed pager prefixes every line, so "paged:" in the output proves the text went through
  // $PAGER.
  home.set_env("PAGER", "sed s/^/paged:/");
  const RunResult r = home.kestl({"cat", "--less", ".bashrc"}, {.tty = true});
  EXPECT_EQ(r.status, 0) << r.out;
  // The terminal turns each "\n" into "\r\n", hence the carriage returns.
  EXPECT_EQ(r.out, "paged:alias ll='ls -l'\r\npaged:export EDITOR=vi\r\n");
}

TEST(Cat, WithoutATargetThePickerChoosesAndEscapeCancels) {
  Sandbox home;
  make_repository(home, k_files, "\"work\"");
  // The list is sorted: .bashrc, .config/nvim/init.vim, ...; the second entry is chosen.
  const RunResult picked = home.kestl({"cat"}, {.stdin_text = "\x1b[B\r", .tty = true});
  EXPECT_EQ(picked.status, 0) << picked.out;
  EXPECT_NE(picked.out.find("Select a file\r\n-------------\r\n:\r\n"), std::string::npos)
      << picked.out;
  // The chosen file's content, its own repository path, is printed last, after the picker's lines.
  EXPECT_TRUE(picked.out.ends_with("common/.config/nvim/init.vim")) << picked.out;

  // A lone Escape cancels the picker; the exit status is then 130 and no file content is printed.
  const RunResult cancelled = home.kestl({"cat"}, {.stdin_text = "\x1b", .tty = true});
  EXPECT_EQ(cancelled.status, 130) << cancelled.out;
  EXPECT_EQ(cancelled.out.find("common/"), std::string::npos) << cancelled.out;
}

}  // namespace
}  // namespace kestl::test
