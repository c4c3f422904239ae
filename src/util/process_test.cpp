/*
 * Runs the process module against real programs such as sh, cat, env, head and pwd to pin down
 * what process.hpp promises. It checks how each stream is routed, that large input and output move
 * together without stalling, and that a child closing its input early neither fails the call nor
 * kills the test. It also checks how exit codes, signals and start failures are reported, that
 * directory, environment and umask reach only the child, and that a timeout kills the child's
 * whole group. The two spawning calls are checked through a "go" file made only after they return,
 * so a call that waited for its child would hang instead of pass. Tests that change this process's
 * umask, environment or standard streams put them back before they end.
 */
#include "util/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/child.hpp"
#include "support/sandbox.hpp"
#include "support/scoped_env.hpp"
#include "util/text.hpp"

namespace kestl::process {
namespace {

using Argv = std::vector<std::string>;

// A recognisable pattern of `size` bytes, so truncation or reordering shows.
std::string pattern(std::size_t size) {
  std::string text;
  text.reserve(size);
  // Numbers grow in width as the loop goes on, so a lost, doubled or moved chunk shows up as a
  // wrong number rather than blending in.
  for (std::size_t i = 0; text.size() < size; ++i) {
    text += std::to_string(i) + "\n";
  }
  // The last line may overshoot and is cut: pattern(11) appends "0\n" through "5\n", 12 bytes, and
  // loses the final newline.
  text.resize(size);
  return text;
}

TEST(ProcessRun, RoutesEachStreamAsAsked) {
  struct Case {
    const char* name;
    Invocation call;
    std::string out;
    std::string err;
  };
  const Argv both = {"sh", "-c", "printf to-out; printf to-err >&2"};
  // A stream set to null must come back empty, not holding the text the script printed to it.
  const Case cases[] = {
      {"both captured", {.argv = both}, "to-out", "to-err"},
      {"errors discarded", {.argv = both, .errors = Stdio::null}, "to-out", ""},
      {"output discarded", {.argv = both, .output = Stdio::null}, "", "to-err"},
      // With a null standard input cat ends at once instead of waiting on ours.
      {"null input", {.argv = {"cat"}}, "", ""},
      {"input fed",
       {.argv = {"cat"}, .input = Stdio::capture, .stdin_text = "keys\n"},
       "keys\n",
       ""},
      {"empty input closed", {.argv = {"cat"}, .input = Stdio::capture}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The empty capture case passes only if the input pipe is closed even with nothing to write;
    // cat would otherwise wait for more and never end.
    const ProcessResult r = test::run_or_fail(c.call);
    EXPECT_TRUE(r.ok()) << r.describe();
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    // No case here gives cat input it leaves unread, so the flag must stay clear; with null input
    // there is no pipe to break.
    EXPECT_FALSE(r.input_broken);
  }
}

TEST(ProcessRun, LargeStreamsInBothDirectionsDoNotDeadlock) {
  // Standard error is written first and is far larger than a pipe's buffer: reading
  // the streams one after the other would hang here.
  const ProcessResult both = test::run_or_fail(
      {.argv = {
           "sh", "-c",
           "head -c 1048576 /dev/zero | tr '\\0' e >&2; head -c 1048576 /dev/zero | tr '\\0' o"}});
  EXPECT_TRUE(both.ok()) << both.describe();
  // Each stream carries 1048576 bytes of one letter, so a mix-up between the two or a short read
  // fails the comparison.
  EXPECT_EQ(both.out, std::string(1048576, 'o'));
  EXPECT_EQ(both.err, std::string(1048576, 'e'));

  // cat echoes while we are still writing: input and output must be interleaved.
  const std::string text = pattern(3 * 1048576 + 17);
  const ProcessResult echoed =
      test::run_or_fail({.argv = {"cat"}, .input = Stdio::capture, .stdin_text = text});
  EXPECT_TRUE(echoed.ok()) << echoed.describe();
  EXPECT_EQ(echoed.out.size(), text.size());
  // EXPECT_TRUE rather than EXPECT_EQ keeps a mismatch from printing both multi-megabyte strings;
  // the size check above reports a truncation by itself.
  EXPECT_TRUE(echoed.out == text);
  EXPECT_FALSE(echoed.input_broken);
}

TEST(ProcessRun, ChildThatStopsReadingBreaksInputWithoutKillingUs) {
  const std::string text = pattern(1048576);
  struct Case {
    Argv argv;
    std::string out;
  };
  // true exits without reading anything, and head reads six bytes and exits, so in both cases most
  // of the megabyte meets a closed pipe; the six bytes head echoes are the pattern's start.
  const Case cases[] = {
      {{"true"}, ""},
      {{"head", "-c", "6"}, "0\n1\n2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv.front());
    const ProcessResult r =
        test::run_or_fail({.argv = c.argv, .input = Stdio::capture, .stdin_text = text});
    // A broken input pipe is not the child's failure: both children exit 0 and the run still
    // succeeds.
    EXPECT_TRUE(r.ok()) << r.describe();
    EXPECT_TRUE(r.input_broken);
    EXPECT_EQ(r.out, c.out);
  }
  // The SIGPIPE from the failed write was consumed and our signal mask is as before.
  sigset_t pending;
  sigemptyset(&pending);
  ASSERT_EQ(sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  sigset_t mask;
  // With a null new set, pthread_sigmask only reports the current mask, so this check changes
  // nothing.
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &mask), 0);
  EXPECT_EQ(sigismember(&mask, SIGPIPE), 0);
}

TEST(ProcessRun, ExitStatusAndSignalAreKeptApart) {
  struct Case {
    std::string script;
    std::optional<int> exit_code;
    std::optional<int> signal;
    std::string description;
  };
  // The kill cases make the shell signal itself, so it ends by the signal and has no exit code at
  // all.
  const Case cases[] = {
      {"exit 0", 0, std::nullopt, "exit status: 0"},
      {"exit 3", 3, std::nullopt, "exit status: 3"},
      {"kill -TERM $$", std::nullopt, SIGTERM, "signal: 15 (SIGTERM)"},
      {"kill -KILL $$", std::nullopt, SIGKILL, "signal: 9 (SIGKILL)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const ProcessResult r = test::run_or_fail({.argv = {"sh", "-c", c.script}});
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.signal, c.signal);
    // An empty optional never equals 0, so for the signal cases ok() must be false.
    EXPECT_EQ(r.ok(), c.exit_code == 0);
    EXPECT_EQ(r.describe(), c.description);
  }
  // Whether a core is written depends on the machine's limits, so only the wording is
  // checked here.
  ProcessResult aborted;
  aborted.signal = SIGABRT;
  aborted.core_dumped = true;
  EXPECT_EQ(aborted.describe(), "signal: 6 (SIGABRT) (core dumped)");
}

TEST(ProcessRun, ProgramThatCannotStartIsAnErrorWithTheSystemText) {
  test::Sandbox box;
  // A script with a shebang but no execute bit, so the start fails for want of permission, not
  // because the file is missing.
  box.write("not-executable", "#!/bin/sh\n");
  ASSERT_EQ(::chmod(box.path("not-executable").c_str(), 0644), 0);
  struct Case {
    const char* name;
    Invocation call;
    std::string message;
  };
  // "not split at spaces" shows argv[0] is one program name taken as written, and "missing
  // directory" shows a bad cwd is a start failure with the same text as a missing program.
  const Case cases[] = {
      {"missing", {.argv = {"kestl-no-such-program"}}, "No such file or directory"},
      {"empty name", {.argv = {""}}, "No such file or directory"},
      {"no arguments", {.argv = {}}, "No such file or directory"},
      {"not split at spaces", {.argv = {"true --version"}}, "No such file or directory"},
      {"not executable", {.argv = {box.path("not-executable").string()}}, "Permission denied"},
      {"missing directory",
       {.argv = {"true"}, .cwd = box.path("nowhere")},
       "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<ProcessResult> r = run(c.call);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.message);
    // No causes means the message is the bare system text, with no context wrapped around it.
    EXPECT_TRUE(r.error().causes().empty());
  }
  // A detached start reports a missing program too, instead of returning success for a child that
  // never ran.
  const Result<void> detached = spawn_detached({.argv = {"kestl-no-such-program"}});
  ASSERT_FALSE(detached);
  EXPECT_EQ(detached.error().message(), "No such file or directory");
}

TEST(ProcessRun, WorkingDirectoryAndEnvironmentReachTheChild) {
  test::Sandbox box;
  box.mkdir("work dir");
  // The space in "work dir" shows cwd is passed as one path; -P resolves symlinks, so the expected
  // text is the sandbox path itself.
  const ProcessResult pwd = test::run_or_fail({.argv = {"pwd", "-P"}, .cwd = box.path("work dir")});
  EXPECT_EQ(pwd.out, box.path("work dir").string() + "\n");

  // The parent holds a value first, so the test can show that env replaces it rather than adding a
  // second entry.
  ASSERT_EQ(::setenv("KESTL_TEST_REPLACED", "old", 1), 0);
  const ProcessResult env = test::run_or_fail(
      {.argv = {"env"}, .env = {{"KESTL_TEST_ADDED", "a=b c"}, {"KESTL_TEST_REPLACED", "new"}}});
  ASSERT_TRUE(env.ok()) << env.describe();
  const std::vector<std::string> lines = text::split(env.out, '\n');
  auto count = [&](const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
  };
  EXPECT_EQ(count("KESTL_TEST_ADDED=a=b c"), 1);
  EXPECT_EQ(count("KESTL_TEST_REPLACED=new"), 1);
  EXPECT_EQ(count("KESTL_TEST_REPLACED=old"), 0);
  // PATH appearing once shows the parent's environment is still there beneath the additions.
  EXPECT_EQ(count("PATH=" + std::string(std::getenv("PATH"))), 1);
  // Our own environment is untouched.
  EXPECT_EQ(std::getenv("KESTL_TEST_ADDED"), nullptr);
  EXPECT_STREQ(std::getenv("KESTL_TEST_REPLACED"), "old");
  ::unsetenv("KESTL_TEST_REPLACED");
}

TEST(ProcessRun, DroppedVariablesAreLeftOutOfTheParentsEnvironment) {
  // All three are set in the parent, so each outcome seen in the child comes from the call alone.
  const test::ScopedEnv dropped("KESTL_TEST_DROPPED", "parent");
  const test::ScopedEnv kept("KESTL_TEST_KEPT", "parent");
  const test::ScopedEnv set_anew("KESTL_TEST_SET_ANEW", "parent");
  const ProcessResult env = test::run_or_fail(
      {.argv = {"env"},
       .env = {{"KESTL_TEST_SET_ANEW", "child"}},
       .unset_env = {"KESTL_TEST_DROPPED", "KESTL_TEST_SET_ANEW", "KESTL_TEST_NEVER_SET"}});
  ASSERT_TRUE(env.ok()) << env.describe();
  const std::vector<std::string> lines = text::split(env.out, '\n');
  const auto named = [&](const std::string& name) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.starts_with(name + "="); });
    return found;
  };
  EXPECT_EQ(named("KESTL_TEST_DROPPED"), std::vector<std::string>{});
  EXPECT_EQ(named("KESTL_TEST_KEPT"), std::vector<std::string>{"KESTL_TEST_KEPT=parent"});
  // What the call sets itself is given, whatever it drops of the parent's.
  EXPECT_EQ(named("KESTL_TEST_SET_ANEW"), std::vector<std::string>{"KESTL_TEST_SET_ANEW=child"});
  // unset_env shapes only what the child gets; the parent keeps its value.
  EXPECT_STREQ(std::getenv("KESTL_TEST_DROPPED"), "parent");
}

TEST(ProcessRun, ClearedEnvironmentHoldsOnlyWhatTheCallGives) {
  const ProcessResult env =
      test::run_or_fail({.argv = {"/usr/bin/env"}, .env = {{"ONLY", "this"}}, .clear_env = true});
  // The output is exactly one line: not even PATH or HOME from the parent gets through.
  EXPECT_EQ(env.out, "ONLY=this\n");
}

TEST(ProcessRun, UmaskOfTheCallIsTheChildsAloneAndOursStaysAsItWas) {
  // Our umask is set to a known value first so both expected outputs are fixed, and the old one is
  // kept to be restored at the end.
  const mode_t ours = ::umask(022);
  const ProcessResult given =
      test::run_or_fail({.argv = {"sh", "-c", "umask"}, .umask = k_private_umask});
  const ProcessResult inherited = test::run_or_fail({.argv = {"sh", "-c", "umask"}});
  // umask returns the mask it replaces, so after is 022 only if run put ours back after starting
  // the child.
  const mode_t after = ::umask(ours);
  EXPECT_EQ(given.out, "0077\n");
  EXPECT_EQ(inherited.out, "0022\n");
  EXPECT_EQ(after, 022);
}

TEST(ProcessRun, TimeoutKillsTheChildAndWhatItStartedAndKeepsTheOutputSoFar) {
  test::Sandbox box;
  struct Case {
    const char* name;
    std::string script;
    std::string out;
  };
  // In both cases the shell would outlive the 300 ms limit by far, so only the kill ends the run,
  // and what was printed before it is kept.
  const Case cases[] = {
      // A grandchild holding the output pipe open must not keep us waiting.
      {"output held open", "echo started; sleep 30 & wait", "started\n"},
      // Output closed, process still running: the wait itself is bounded.
      {"output closed", "echo started; exec >&- 2>&-; sleep 30", "started\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = test::run_or_fail(
        {.argv = {"sh", "-c", c.script}, .timeout = std::chrono::milliseconds(300)});
    EXPECT_TRUE(r.timed_out);
    // The shell itself is killed with SIGKILL, so the result is a signal with no exit code.
    EXPECT_EQ(r.signal, SIGKILL);
    EXPECT_EQ(r.out, c.out);
  }
  // A child that ends in time is not marked, and runs without a controlling terminal.
  const ProcessResult quick = test::run_or_fail(
      {.argv = {"sh", "-c", "(true </dev/tty) 2>/dev/null && echo ctty; echo done"},
       .timeout = std::chrono::seconds(20)});
  // A set timeout gives the child its own session, so opening /dev/tty fails, "ctty" is never
  // printed and only "done" comes out; twenty seconds leaves ample room.
  EXPECT_FALSE(quick.timed_out);
  EXPECT_EQ(quick.out, "done\n");
}

// The script reads its session id from the sixth field of /proc/$$/stat and the targets of its
// descriptors 0 to 2. It writes the report under a temporary name and then renames it, so the
// polling below never reads half a report.
TEST(ProcessSpawnDetached, ChildRunsInItsOwnSessionOnNullStreamsAndIsNotWaitedFor) {
  test::Sandbox box;
  // The child reports only after "go" exists, which we create after spawn_detached
  // has returned: a call that waited for it would never return.
  const std::string script =
      "while [ ! -e go ]; do sleep 0.05; done; "
      "read -r pid comm state ppid pgrp sid rest < /proc/$$/stat; "
      "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); "
      "printf '%s %s\\n%s\\n' \"$$\" \"$sid\" \"$streams\" > report.tmp; "
      "mv report.tmp report";
  // cwd is the sandbox home, so the relative names go, report.tmp and report all live there.
  ASSERT_TRUE(spawn_detached({.argv = {"sh", "-c", script}, .cwd = box.home()}));
  box.write("go", "");
  std::string report;
  // Polls at most 400 times 50 ms, 20 seconds, before giving up with an empty report.
  for (int i = 0; i < 400 && report.empty(); ++i) {
    if (box.exists("report")) {
      report = box.read("report");
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  const std::vector<std::string> lines = text::split(report, '\n');
  // Five pieces: the printf ends in a newline, so "pid sid", three /dev/null lines and a trailing
  // empty string.
  ASSERT_EQ(lines.size(), 5u) << report;
  const std::vector<std::string> ids = text::split(lines[0], ' ');
  ASSERT_EQ(ids.size(), 2u);
  // A session id equal to the process id means the child leads a session of its own.
  EXPECT_EQ(ids[0], ids[1]) << "the child leads its own session";
  EXPECT_NE(ids[1], std::to_string(::getsid(0)));
  EXPECT_EQ(lines[1], "/dev/null");
  EXPECT_EQ(lines[2], "/dev/null");
  EXPECT_EQ(lines[3], "/dev/null");
}

// Points this process's standard input, output and error at files until destroyed.
class RedirectedStreams {
 public:
  // Each of descriptors 0 to 2 is first copied to a number of 3 or more with close-on-exec, so
  // children started meanwhile do not inherit the saved copies. Then the target file is opened and
  // dup2 puts it on the standard number, where close-on-exec is off and a child does get it.
  RedirectedStreams(const std::filesystem::path& in, const std::filesystem::path& out,
                    const std::filesystem::path& err) {
    const std::array<std::pair<const std::filesystem::path*, int>, 3> targets = {
        {{&in, O_RDONLY},
         {&out, O_WRONLY | O_CREAT | O_TRUNC},
         {&err, O_WRONLY | O_CREAT | O_TRUNC}}};
    for (int fd = 0; fd < 3; ++fd) {
      saved_[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
      // The output files are created or emptied; the input file is opened for reading only.
      const int file = ::open(targets[fd].first->c_str(), targets[fd].second | O_CLOEXEC, 0644);
      ::dup2(file, fd);
      ::close(file);
    }
  }
  // Puts each saved copy back on its standard number and closes the copy, so the test's own
  // streams return once the spawn is done.
  ~RedirectedStreams() {
    for (int fd = 0; fd < 3; ++fd) {
      ::dup2(saved_[fd], fd);
      ::close(saved_[fd]);
    }
  }
  RedirectedStreams(const RedirectedStreams&) = delete;
  RedirectedStreams& operator=(const RedirectedStreams&) = delete;

 private:
  std::array<int, 3> saved_{};
};

// Blocks until every child of this process has ended and been reaped.
void wait_for_children() {
  // waitpid(-1) reaps any child; the loop ends on the first failure other than an interrupted
  // wait, such as when no children are left.
  while (::waitpid(-1, nullptr, 0) >= 0 || errno == EINTR) {
  }
}

TEST(ProcessSpawnInherited, ChildUsesOurStreamsAndSessionAndIsNotWaitedFor) {
  test::Sandbox box;
  box.write("in", "typed\n");
  // As above, "go" appears only after the call has returned.
  const std::string script =
      "while [ ! -e go ]; do sleep 0.05; done; "
      "read -r pid comm state ppid pgrp sid rest < /proc/$$/stat; "
      "cat; printf '%s' \"$sid\" >&2";
  // Declared outside the block so the result outlives the redirection.
  Result<void> started;
  {
    // Streams point at the files only around the start; the child keeps its copies after ours are
    // restored at the block's end.
    const RedirectedStreams streams(box.path("in"), box.path("out"), box.path("err"));
    started = spawn_inherited({.argv = {"sh", "-c", script}, .cwd = box.home()});
  }
  ASSERT_TRUE(started) << started.error().message();
  box.write("go", "");
  // Waiting here makes out and err complete before they are read, since the child ends only after
  // writing both.
  wait_for_children();
  EXPECT_EQ(box.read("out"), "typed\n");
  // cat copied "in" to "out", and the session id went to err.
  EXPECT_EQ(box.read("err"), std::to_string(::getsid(0))) << "the child stays in our session";

  const Result<void> missing = spawn_inherited({.argv = {"kestl-no-such-program"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "No such file or directory");
}

}  // namespace
}  // namespace kestl::process
