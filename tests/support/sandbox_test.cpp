/*
 * Runs real programs (env, sh, git, sleep) inside a Sandbox and checks what they print and how
 * they end. The tests cover five areas: the scrubbed environment and private git configuration,
 * pipe runs with input, working directory, signals and no controlling terminal, pty runs with
 * typed keys and Ctrl+C, the timeout kill, and removal of a tree a test locked. One test sets
 * variables in this process's environment before building a Sandbox and unsets them at its end.
 */
#include "support/sandbox.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace kestl::test {
namespace {

// Splits `env` output into NAME=value pairs, splitting each line at its first '=' only, so "B=x=y"
// gives B → "x=y". A line without '=' maps to "", and a later duplicate name overwrites the
// earlier one. When no '\n' remains, `end` is npos, so substr takes the rest and `start` jumps to
// the end.
std::map<std::string, std::string> parse_env(const std::string& text) {
  std::map<std::string, std::string> vars;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    const std::size_t eq = line.find('=');
    vars[line.substr(0, eq)] = eq == std::string::npos ? "" : line.substr(eq + 1);
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return vars;
}

// XDG_CONFIG_HOME and NO_COLOR are set in this process only to show that neither reaches the
// child.
TEST(Sandbox, ChildSeesOnlyTheScrubbedEnvironmentAndPrivateGitConfig) {
  ::setenv("XDG_CONFIG_HOME", "/leak", 1);
  ::setenv("NO_COLOR", "1", 1);
  Sandbox box;
  std::map<std::string, std::string> expected = {
      {"HOME", box.home().string()},
      {"PATH", std::getenv("PATH")},
      {"GIT_CONFIG_GLOBAL", (box.root() / "gitconfig").string()},
      {"GIT_CONFIG_NOSYSTEM", "1"},
      {"LANG", "C.UTF-8"},
  };
  // Sanitizer options are expected only when this process has them, as Sandbox copies them only
  // then.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) {
      expected[name] = value;
    }
  }
  RunResult r = box.run({"env"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(parse_env(r.out), expected);

  box.set_env("EDITOR", "vi -n");
  box.unset_env("LANG");
  expected["EDITOR"] = "vi -n";
  expected.erase("LANG");
  r = box.run({"env"});
  EXPECT_EQ(parse_env(r.out), expected);
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("NO_COLOR");

  // git finds name, email and defaultBranch through GIT_CONFIG_GLOBAL, and the repository lands in
  // HOME because an empty cwd means HOME.
  r = box.run({"sh", "-c",
               "git config user.name && git config user.email && "
               "git init -q repo && git -C repo symbolic-ref HEAD"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Kestl Test\ntest@example.com\nrefs/heads/main\n");
  EXPECT_TRUE(box.exists("repo/.git"));
}

TEST(Sandbox, PipesKeepStreamsApartAndReportHowTheChildEnded) {
  Sandbox box;
  box.mkdir("sub");
  struct Case {
    std::string script;
    RunOptions options;
    RunResult expected;
  };
  // An absolute cwd such as root() survives `home() / cwd` unchanged. The kill case expects 128 +
  // 9, the status given for SIGKILL.
  const Case cases[] = {
      {"cat; echo oops >&2; exit 4", {.stdin_text = "typed\n"}, {4, "typed\n", "oops\n"}},
      {"pwd", {.cwd = "sub"}, {0, box.path("sub").string() + "\n", ""}},
      {"pwd", {.cwd = box.root()}, {0, box.root().string() + "\n", ""}},
      {"kill -KILL $$", {}, {128 + 9, "", ""}},
      // No controlling terminal without a pty, whatever the test runner has.
      {"test -t 0 && echo in; test -t 1 && echo out; (true </dev/tty) 2>/dev/null && echo ctty; "
       "echo none",
       {},
       {0, "none\n", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const RunResult r = box.run({"sh", "-c", c.script}, c.options);
    EXPECT_EQ(r.status, c.expected.status);
    EXPECT_EQ(r.out, c.expected.out);
    EXPECT_EQ(r.err, c.expected.err);
  }
  const RunResult missing = box.run({"kestl-no-such-program"});
  EXPECT_EQ(missing.status, 127);
  EXPECT_NE(missing.err.find("kestl-no-such-program"), std::string::npos);
}

TEST(Sandbox, TerminalRunsGiveAControllingTtyAndTypeTheInput) {
  Sandbox box;
  const RunResult checks =
      box.run({"sh", "-c", "test -t 0 && test -t 1 && test -t 2 && true </dev/tty && stty size"},
              {.tty = true});
  EXPECT_EQ(checks.status, 0) << checks.out;
  // The pty's 24x80 size; output newlines come back as "\r\n".
  EXPECT_EQ(checks.out, "24 80\r\n");

  const RunResult prompt =
      box.run({"sh", "-c", "printf 'name? '; read -r answer; printf 'got %s\\n' \"$answer\""},
              {.stdin_text = "kestl\n", .tty = true});
  EXPECT_EQ(prompt.status, 0);
  // The terminal echoes the keys and turns each "\n" into "\r\n".
  EXPECT_EQ(prompt.out, "name? kestl\r\ngot kestl\r\n");

  // Ctrl+C reaches the foreground process group as SIGINT.
  const RunResult interrupted =
      box.run({"sh", "-c", "echo ready; exec sleep 30"}, {.stdin_text = "\x03", .tty = true});
  // SIGINT is signal 2, reported as 128 + 2.
  EXPECT_EQ(interrupted.status, 128 + 2);
}

// Global because the statement inside EXPECT_NONFATAL_FAILURE cannot refer to local non-static
// variables.
RunResult g_timed_out;

TEST(Sandbox, ChildPastTheTimeoutIsKilledAndFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        Sandbox box;
        g_timed_out = box.run({"sh", "-c", "echo started; sleep 30 & wait"},
                              {.timeout = std::chrono::milliseconds(300)});
      },
      "timed out after 300 ms");
  // The output written before the kill is still returned.
  EXPECT_EQ(g_timed_out.status, 128 + 9);
  EXPECT_EQ(g_timed_out.out, "started\n");
}

TEST(Sandbox, RemovesItsDirectoryEvenWhenTestsLockedIt) {
  std::filesystem::path root;
  {
    Sandbox box;
    root = box.root();
    box.write("locked/deep/file", "x");
    box.symlink("locked/link", "deep/file");
    EXPECT_EQ(box.read("locked/link"), "x");
    EXPECT_TRUE(box.is_symlink("locked/link"));
    EXPECT_EQ(box.link_target("locked/link"), "deep/file");
    // With these modes remove_all alone could neither list nor unlink them; the destructor's
    // make_removable first gives the owner rwx on each directory.
    ASSERT_EQ(::chmod(box.path("locked/deep").c_str(), 0), 0);
    ASSERT_EQ(::chmod(box.path("locked").c_str(), 0500), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
}  // namespace kestl::test
