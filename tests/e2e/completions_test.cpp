#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/repository.hpp"
#include "support/sandbox.hpp"
#include "support/shell_completion.hpp"
#include "util/env.hpp"

namespace kestl::test {
namespace {

namespace fs = std::filesystem;

TEST(Completions, WritesAScriptForEverySupportedShell) {
  Sandbox home;
  for (const char* shell : {"bash", "zsh", "fish", "elvish", "powershell"}) {
    SCOPED_TRACE(shell);
    const RunResult r = home.kestl({"completions", shell});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("kestl"), std::string::npos);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_FALSE(home.exists(".dotfiles"));  // runs without a repository
}

TEST(Completions, UnsupportedShellIsACommandError) {
  Sandbox home;
  for (const char* shell : {"Bash", "tcsh", ""}) {
    SCOPED_TRACE(shell);
    const RunResult r = home.kestl({"completions", shell});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("Error: Unsupported shell: ") + shell + "\n");
  }
}

// ---------------------------------------------------------------------------------------
// Live values: the scripts ask the program for the profiles, groups and managed files of
// the repository.

// The repository of the live cases: the profiles home and work (none active), the groups
// dev and shell, shared files and two files of the profile work.
void make_live_repository(Sandbox& home) {
  make_repository(home, {"common/.bashrc", "common/.gitconfig", "common/.config/nvim/init.vim",
                         "common/.config/starship.toml", "common/bin/hello",
                         "profiles/work/.bashrc", "profiles/work/.tmux.conf"});
  home.write(home.repo() / ".kestl/groups.json",
             R"({"groups": {"dev": [".bashrc"], "shell": [".gitconfig"]}})");
}

TEST(CompleteValues, ListsWhatTheRepositoryHolds) {
  Sandbox home;
  make_live_repository(home);
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"profiles"}, "home\nwork\n"},
      {{"storages"}, "home\nwork\nno-profile\n"},
      {{"groups"}, "dev\nshell\n"},
      {{"files"}, ".bashrc\n.config/nvim/init.vim\n.config/starship.toml\n.gitconfig\nbin/hello\n"},
      {{"files", "--profile", "work"}, ".bashrc\n.tmux.conf\n"},
      {{"files", "--profile", "no-profile", "--parts", "--", ".c"}, ".config/\n"},
      {{"files", "--parts", "--", "~/.config/"}, "~/.config/nvim/\n~/.config/starship.toml\n"},
      {{"secrets"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = {"__complete"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = home.kestl(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// Queries for every kind, and arguments that are no query.
const std::vector<std::vector<std::string>> k_unanswerable = {{"profiles"},
                                                              {"storages"},
                                                              {"groups"},
                                                              {"files"},
                                                              {"files", "--parts", "--", ".c"},
                                                              {"secrets"},
                                                              {"unknown-kind"},
                                                              {"files", "--profile"},
                                                              {}};

TEST(CompleteValues, PrintsNothingAndSucceedsWhenItCannotAnswer) {
  const struct {
    std::string label;
    void (*prepare)(Sandbox& home);
  } setups[] = {
      {"no repository", [](Sandbox&) {}},
      {"broken profiles.json",
       [](Sandbox& home) {
         make_live_repository(home);
         home.write(home.repo() / ".kestl/profiles.json", "{\"profiles\": [");
         home.write(home.repo() / ".kestl/groups.json", "{\"groups\": 7}");
       }},
      {"broken config.toml",
       [](Sandbox& home) {
         make_live_repository(home);
         home.write(home.config_path(), "[core\nrepo = ");
       }},
  };
  for (const auto& setup : setups) {
    SCOPED_TRACE(setup.label);
    Sandbox home;
    setup.prepare(home);
    for (const std::vector<std::string>& args : k_unanswerable) {
      SCOPED_TRACE(testing::PrintToString(args));
      std::vector<std::string> argv = {"__complete"};
      argv.insert(argv.end(), args.begin(), args.end());
      const RunResult r = home.kestl(argv);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(home.exists(".dotfiles"), setup.label != "no repository");
  }
}

TEST(CompleteValues, CreatesNothingInARepositoryWithoutControlFiles) {
  Sandbox home;
  home.write(home.repo() / "common/.bashrc", "");
  for (const char* kind : {"profiles", "groups", "secrets"}) {
    EXPECT_EQ(home.kestl({"__complete", kind}).out, "") << kind;
  }
  EXPECT_EQ(home.kestl({"__complete", "storages"}).out, "no-profile\n");
  EXPECT_EQ(home.kestl({"__complete", "files"}).out, ".bashrc\n");
  EXPECT_FALSE(home.exists(home.repo() / ".kestl"));
}

TEST(CompleteValues, IsHiddenFromTheHelp) {
  Sandbox home;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"help"}, {"-h"}}) {
    SCOPED_TRACE(args.front());
    const RunResult r = home.kestl(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("completions"), std::string::npos);
    EXPECT_EQ(r.out.find("__complete"), std::string::npos);
  }
}

// A line as typed and what each shell offers for it. bash offers paths one directory at a
// time; zsh completes them part by part, offering the part after what is typed; fish lists
// whole paths and, as for files, shows names starting with '.' only once the word does.
struct LiveCase {
  std::string line;
  std::vector<std::string> bash;
  std::vector<std::string> zsh;
  std::vector<std::string> fish;
};

// The same candidates in every shell.
LiveCase everywhere(std::string line, const std::vector<std::string>& expected) {
  return {std::move(line), expected, expected, expected};
}

const std::vector<std::string> k_profiles = {"home", "work"};
const std::vector<std::string> k_storages = {"home", "work", "no-profile"};
const std::vector<std::string> k_groups = {"dev", "shell"};

std::vector<LiveCase> live_cases() {
  return {
      everywhere("kestl profile set ", k_profiles),
      everywhere("kestl profile set w", {"work"}),
      everywhere("kestl profile del ", k_profiles),
      everywhere("kestl profile rename ", k_profiles),
      everywhere("kestl profile add ", k_storages),
      everywhere("kestl profile mv work --to ", k_storages),
      everywhere("kestl unlink --profile ", k_storages),
      everywhere("kestl add -p ", k_storages),
      everywhere("kestl status --profile n", {"no-profile"}),
      everywhere("kestl group apply ", k_groups),
      everywhere("kestl group unlink s", {"shell"}),
      everywhere("kestl group rename ", k_groups),
      {"kestl unlink ",
       {".bashrc", ".config", ".gitconfig", "bin"},
       {".bashrc", ".config", ".gitconfig", "bin"},
       {"bin/hello"}},
      {"kestl unlink .c",
       {".config"},
       {".config"},
       {".config/nvim/init.vim", ".config/starship.toml"}},
      // zsh offers the next part after what is typed.
      {"kestl restore .config/",
       {".config/nvim", ".config/starship.toml"},
       {"nvim", "starship.toml"},
       {".config/nvim/init.vim", ".config/starship.toml"}},
      // --profile narrows the files to its storage.
      everywhere("kestl unlink --profile work .", {".bashrc", ".tmux.conf"}),
      {"kestl del --profile no-profile b", {"bin"}, {"bin"}, {"bin/hello"}},
      everywhere("kestl mv .b", {".bashrc"}),
      {"kestl source-path ~/.g", {"~/.gitconfig"}, {".gitconfig"}, {"~/.gitconfig"}},
      // The destination of mv is any path: file names (there are none in HOME).
      everywhere("kestl mv .bashrc x", {}),
      // The hidden entry point is no command.
      everywhere("kestl __", {}),
  };
}

// The live cases with what one shell offers.
template <class Field>
std::vector<Case> cases_for(Field field) {
  std::vector<Case> out;
  for (const LiveCase& c : live_cases()) {
    out.push_back({c.line, c.*field});
  }
  return out;
}

// The repository of the live cases, kestl first on PATH as an installed one would be, and the
// shells run in HOME with the sandbox's environment.
class LiveCompletion : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.set_env("PATH", kestl_binary().parent_path().string() + ":" + home_.env().at("PATH"));
    make_live_repository(home_);
  }

  // The script for `shell` written to `rel` under the sandbox's root, outside HOME.
  fs::path script(const char* shell, const fs::path& rel) {
    const RunResult r = home_.kestl({"completions", shell});
    EXPECT_EQ(r.status, 0) << r.err;
    home_.write(home_.root() / rel, r.out);
    return home_.root() / rel;
  }

  ShellPlace place() const { return {home_.home(), home_.env(), true}; }

  Sandbox home_;
};

TEST_F(LiveCompletion, BashOffersProfilesGroupsAndManagedFiles) {
  if (!env::program_on_path("bash")) {
    GTEST_SKIP() << "bash is not installed (Debian package bash)";
  }
  const std::vector<Case> cases = cases_for(&LiveCase::bash);
  expect_offers(complete_with_bash(script("bash", "kestl.bash"), lines(cases), place()), cases);
}

TEST_F(LiveCompletion, ZshOffersProfilesGroupsAndManagedFiles) {
  if (!env::program_on_path("zsh")) {
    GTEST_SKIP() << "zsh is not installed (Debian package zsh)";
  }
  script("zsh", "functions/_kestl");
  const std::vector<Case> cases = cases_for(&LiveCase::zsh);
  expect_offers(complete_with_zsh(home_.root() / "functions", lines(cases), home_.root(), place()),
                cases);
}

TEST_F(LiveCompletion, FishOffersProfilesGroupsAndManagedFiles) {
  if (!env::program_on_path("fish")) {
    GTEST_SKIP() << "fish is not installed (Debian package fish)";
  }
  const std::vector<Case> cases = cases_for(&LiveCase::fish);
  expect_offers(complete_with_fish(script("fish", "kestl.fish"), lines(cases), place()), cases);
}

}  // namespace
}  // namespace kestl::test
