/*
 * End-to-end checks of what the binary does around every command: help, version, argument parsing
 * and loading config.toml. Each test runs the program in a Sandbox and checks the exit status and
 * which stream the text lands on. Usage problems end with status 2 on standard error, and explicit
 * help and version print to standard output with status 0. Configuration failures end with status
 * 1 and an "Error: ... Caused by:" report. Where a repository command is run, a .dotfiles
 * directory is created first so the repository exists.
 */
#include <string>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace kestl::test {
namespace {

TEST(Startup, NoArgumentsPrintsTopLevelHelpOnStandardErrorWithStatusTwo) {
  Sandbox home;
  const RunResult r = home.kestl({});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // rfind with position 0 can only match at the very start, so this asserts the help text begins
  // with the tagline.
  EXPECT_EQ(r.err.rfind("Manage, reproduce, and control everything in your $HOME", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("EXAMPLES:\n  $ touch ~/config.toml\n"), std::string::npos);
}

TEST(Startup, HelpAndVersionGoToStandardOutput) {
  Sandbox home;
  const RunResult version = home.kestl({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "kestl 0.3.3\n");
  EXPECT_EQ(version.err, "");

  const RunResult help = home.kestl({"exclude", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_NE(help.out.find("Manage .kestlignore patterns"), std::string::npos);
  EXPECT_NE(help.out.find("EXAMPLES:\n  kestl exclude add *.log\n"), std::string::npos);
}

TEST(Startup, UsageErrorsAndMissingSubcommandsEndWithStatusTwo) {
  Sandbox home;
  // The cases are conflicting flags, a flag combined with a file argument, command groups called
  // without their subcommand or argument, and an unknown command.
  for (const auto& args : std::vector<std::vector<std::string>>{{"apply", "--check", "--dry-run"},
                                                                {"restore", "--all", ".bashrc"},
                                                                {"completions"},
                                                                {"profile"},
                                                                {"exclude"},
                                                                {"nosuch"}}) {
    const RunResult r = home.kestl(args);
    SCOPED_TRACE(args.front());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.err.empty());
  }
  // A group called bare prints its own help rather than the top-level one.
  EXPECT_EQ(home.kestl({"profile"}).err.rfind("Manage profile variants for machine-specific", 0),
            0u);
}

TEST(Startup, MalformedConfigurationFailsRepositoryCommandsButNotCompletions) {
  Sandbox home;
  // color is given a string. repo path must report it with its line, while completions must still
  // succeed.
  home.write(".config/kestl/config.toml", "[core]\ncolor = \"yes\"\n");
  home.mkdir(".dotfiles");

  const RunResult completions = home.kestl({"completions", "bash"});
  EXPECT_EQ(completions.status, 0) << completions.err;
  EXPECT_FALSE(completions.out.empty());

  const RunResult status = home.kestl({"repo", "path"});
  EXPECT_EQ(status.status, 1);
  EXPECT_EQ(status.out, "");
  EXPECT_EQ(status.err.rfind("Error: Failed to parse config.toml\n\nCaused by:\n    ", 0), 0u)
      << status.err;
  EXPECT_NE(status.err.find("line 2"), std::string::npos) << status.err;
}

TEST(Startup, TomlSyntaxErrorsAreReportedWithTheirPlace) {
  struct Case {
    const char* name;
    std::string text;
    std::string cause;
  };
  // Each cause is the TOML parser's message with line and column. The nesting case builds 300
  // opening and 300 closing brackets, beyond the depth of 256 named in its message.
  const Case cases[] = {
      {"bare tilde", "[core]\nrepo = ~/x\n",
       "Error while parsing value: could not determine value type at line 2, column 8"},
      {"unterminated string", "[core]\nfile_manager = \"unterminated\n",
       "Error while parsing string: unescaped control characters other than TAB (U+0009) are "
       "explicitly prohibited at line 2, column 29"},
      {"unterminated array", "[git]\nsync_remote = [1,\n",
       "Error while parsing array: encountered end-of-file at line 2, column 19"},
      {"leading zero", "[core]\nsearch_threshold = 00\n",
       "Error while parsing decimal integer: leading zeroes are prohibited at line 2, column 22"},
      {"integer beyond 64 bits", "[core]\nsearch_threshold = 99999999999999999999\n",
       "Error while parsing decimal integer: '99999999999999999999' is not representable in 64 "
       "bits at line 2, column 40"},
      {"arrays nested 300 deep",
       "[core]\nrepo = " + std::string(300, '[') + std::string(300, ']') + "\n",
       "Error while parsing value: exceeded maximum nested value depth of 256 "
       "(TOML_MAX_NESTED_VALUES) at line 2, column 264"},
  };
  // One Sandbox is reused, and each case overwrites config.toml before its run.
  Sandbox home;
  home.mkdir(".dotfiles");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    home.write(".config/kestl/config.toml", c.text);
    const RunResult r = home.kestl({"repo", "path"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: Failed to parse config.toml\n\nCaused by:\n    " + c.cause + "\n");
  }
}

TEST(Startup, UnreadableConfigurationIsReportedWithItsPath) {
  Sandbox home;
  home.mkdir(".config/kestl/config.toml");  // a directory where the file should be
  const RunResult r = home.kestl({"repo", "path"});
  EXPECT_EQ(r.status, 1);
  // Only the start is compared, so the cause text that follows is not pinned.
  EXPECT_EQ(r.err.rfind("Error: Failed to read config from " + home.config_path().string() +
                            "\n\nCaused by:\n    ",
                        0),
            0u)
      << r.err;
}

TEST(Startup, ErrorsOnATerminalStayPlainWhenTheConfigurationTurnsColourOff) {
  Sandbox home;
  home.write(".config/kestl/config.toml", "[core]\ncolor = false\n");
  // tty makes the run look like a terminal, so finding no escape byte shows that color = false is
  // honoured; the error is looked for in r.out.
  const RunResult r = home.kestl({"completions", "nosuch"}, {.tty = true});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Unsupported shell: nosuch"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace kestl::test
