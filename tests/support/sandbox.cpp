#include "support/sandbox.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <span>

#include <gtest/gtest.h>

#include "support/pty.hpp"
#include "util/fd.hpp"
#include "util/process.hpp"
#include "util/sigpipe_block.hpp"

#ifndef KESTL_BINARY
#error "KESTL_BINARY must name the kestl executable"
#endif

namespace kestl::test {
namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Keys typed on a terminal wait this long for the child's first output.
constexpr auto k_typing_grace = std::chrono::seconds(1);

std::string join(const std::vector<std::string>& argv) {
  std::string text;
  for (const auto& arg : argv) {
    text += (text.empty() ? "" : " ") + arg;
  }
  return text;
}

// The program's path as execve needs it: names without a '/' are searched on `path`.
std::optional<std::string> resolve(const std::string& program, const std::string& path) {
  if (program.find('/') != std::string::npos) {
    return program;
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(':', start), path.size());
    const std::string dir = end == start ? "." : path.substr(start, end - start);
    const std::string candidate = dir + "/" + program;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

// How a run ended, and whether it was cut off at the timeout.
struct Outcome {
  RunResult result;
  bool timed_out = false;
};

// Sent by a child that failed before exec.
struct StartFailure {
  int step;  // 0: chdir, 1: exec
  int errnum;
};

// Everything the forked child does before exec on its terminal. Only async-signal-safe
// calls: the test binary may have other threads, whose locks the child inherits held.
[[noreturn]] void start_on_terminal(const char* program, char* const* argv, char* const* envp,
                                    const char* cwd, int terminal, int report) {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Every signal at its default action, so a test runner started with SIGINT ignored
  // (a background job of a non-interactive shell) still sees Ctrl+C end the child.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    ::sigaction(signal, &default_action, nullptr);
  }
  // A session of its own, whose controlling terminal the pty becomes.
  ::setsid();
  ::ioctl(terminal, TIOCSCTTY, 0);
  ::dup2(terminal, STDIN_FILENO);
  ::dup2(terminal, STDOUT_FILENO);
  ::dup2(terminal, STDERR_FILENO);
  StartFailure failure{0, 0};
  if (::chdir(cwd) == 0) {
    ::execve(program, argv, envp);
    failure.step = 1;
  }
  failure.errnum = errno;
  [[maybe_unused]] const ssize_t n = ::write(report, &failure, sizeof failure);
  ::_exit(127);
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) {
    pointers.push_back(s.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// Types what the terminal takes of `keys`; drops them all when the child stopped reading.
void type_keys(int terminal, std::string_view& keys) {
  const ssize_t n = ::write(terminal, keys.data(), keys.size());
  if (n >= 0) {
    keys.remove_prefix(static_cast<std::size_t>(n));
  } else if (errno != EAGAIN && errno != EINTR) {
    keys = {};
  }
}

// Adds what the terminal shows to `shown`. False once nobody holds the terminal any more: EIO
// when every process on it has let go of it.
bool read_shown(int terminal, std::span<char> buffer, std::string& shown) {
  const ssize_t n = ::read(terminal, buffer.data(), buffer.size());
  if (n > 0) {
    shown.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
}

// Types `keys` on the terminal once the child has written something (its prompt) or
// after a second of silence, and collects everything shown until nobody holds the
// terminal any more or the deadline passes (then returns false).
bool converse(int terminal, std::string_view keys, Clock::time_point deadline, std::string& shown) {
  const auto typing_from = Clock::now() + k_typing_grace;
  std::array<char, 65536> buffer{};
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) {
      return false;
    }
    const bool typing_due = !keys.empty() && (!shown.empty() || now >= typing_from);
    const bool keys_wait = !keys.empty() && !typing_due;
    const auto wait = (keys_wait ? std::min(deadline, typing_from) : deadline) - now;
    pollfd fd{terminal, static_cast<short>(POLLIN | (typing_due ? POLLOUT : 0)), 0};
    const auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    if (::poll(&fd, 1, static_cast<int>(wait_ms)) < 0) {
      if (errno == EINTR) {
        continue;
      }
      ADD_FAILURE() << "poll: " << std::strerror(errno);
      return true;
    }
    if ((fd.revents & POLLOUT) != 0) {
      type_keys(terminal, keys);
    }
    if ((fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !read_shown(terminal, buffer, shown)) {
      return true;
    }
  }
}

// Runs `argv` as the session leader of a fresh pty. Fork and exec rather than
// posix_spawn because it needs steps posix_spawn cannot express in order: setsid, then
// TIOCSCTTY on the slave, then the dup2s.
Outcome run_on_terminal(const std::string& program, std::vector<std::string> argv,
                        const std::map<std::string, std::string>& env, const std::string& cwd,
                        const RunOptions& options) {
  Outcome outcome{.result = {.status = 127}};
  RunResult& result = outcome.result;
  Pty pty = Pty::open(24, 80);
  if (pty.master() < 0) {
    ADD_FAILURE() << "cannot open a pseudo-terminal: " << pty.error();
    return outcome;
  }
  std::vector<std::string> environment;
  for (const auto& [name, value] : env) {
    environment.push_back(name + "=" + value);
  }
  const std::vector<char*> child_argv = pointers_to(argv);
  const std::vector<char*> child_envp = pointers_to(environment);
  std::array<int, 2> report_fds{-1, -1};
  if (::pipe2(report_fds.data(), O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2: " << std::strerror(errno);
    return outcome;
  }
  Fd report(report_fds[0]);
  Fd report_write(report_fds[1]);

  const pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return outcome;
  }
  if (pid == 0) {
    start_on_terminal(program.c_str(), child_argv.data(), child_envp.data(), cwd.c_str(),
                      pty.slave(), report_write.get());
  }
  report_write.reset();
  // The report pipe closes on a successful exec; anything on it is a failure to start.
  StartFailure failure{};
  ssize_t got = 0;
  do {
    got = ::read(report.get(), &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    int ignored = 0;
    ::waitpid(pid, &ignored, 0);
    result.err = "sandbox: cannot " + (failure.step == 0 ? "change to " + cwd : "run " + program) +
                 ": " + std::strerror(failure.errnum) + "\n";
    return outcome;
  }

  // The child has its copy now; with ours closed, reading the master fails with EIO
  // once every process on the terminal has let go of it.
  pty.close_slave();
  Fd terminal(::fcntl(pty.master(), F_DUPFD_CLOEXEC, 0));
  const int flags = ::fcntl(terminal.get(), F_GETFL);
  ::fcntl(terminal.get(), F_SETFL, flags | O_NONBLOCK);
  const SigpipeBlock block_sigpipe;
  outcome.timed_out =
      !converse(terminal.get(), options.stdin_text, Clock::now() + options.timeout, result.out);
  if (outcome.timed_out) {
    // The child leads its own process group: take down whatever it started too.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

// Runs `argv` on pipes, with no controlling terminal, through the program's own runner.
Outcome run_on_pipes(const std::string& program, std::vector<std::string> argv,
                     const std::map<std::string, std::string>& env, const std::string& cwd,
                     const RunOptions& options) {
  argv.front() = program;
  const Result<process::ProcessResult> ran = process::run({
      .argv = std::move(argv),
      .cwd = cwd,
      .input = options.stdin_text.empty() ? process::Stdio::null : process::Stdio::capture,
      .stdin_text = options.stdin_text,
      .env = {env.begin(), env.end()},
      .clear_env = true,
      .timeout = options.timeout,
  });
  if (!ran) {
    return {.result = {.status = 127,
                       .err = "sandbox: cannot run " + program + " in " + cwd + ": " +
                              ran.error().message() + "\n"}};
  }
  return {.result = {.status = ran->exit_code ? *ran->exit_code : 128 + ran->signal.value_or(0),
                     .out = ran->out,
                     .err = ran->err},
          .timed_out = ran->timed_out};
}

// Runs `argv` to its end: with pipes, or on a fresh pty when `options.tty`.
RunResult run_child(const std::vector<std::string>& argv,
                    const std::map<std::string, std::string>& env, const std::string& cwd,
                    const RunOptions& options) {
  if (argv.empty()) {
    ADD_FAILURE() << "no program to run";
    return {.status = 127};
  }
  const auto path_entry = env.find("PATH");
  const char* our_path = std::getenv("PATH");
  const std::string search_path =
      path_entry != env.end() ? path_entry->second : (our_path != nullptr ? our_path : "");
  const std::optional<std::string> program = resolve(argv.front(), search_path);
  if (!program) {
    return {.status = 127, .err = "sandbox: cannot run " + argv.front() + ": not found on PATH\n"};
  }
  const Outcome outcome = options.tty ? run_on_terminal(*program, argv, env, cwd, options)
                                      : run_on_pipes(*program, argv, env, cwd, options);
  if (outcome.timed_out) {
    ADD_FAILURE() << "timed out after " << options.timeout.count()
                  << " ms and killed: " << join(argv) << "\n--- output so far:\n"
                  << outcome.result.out << "\n--- errors so far:\n"
                  << outcome.result.err;
  }
  return outcome.result;
}

// Makes every directory under `path` writable and searchable, so it can be removed.
void make_removable(const stdfs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return;
  }
  ::chmod(path.c_str(), (st.st_mode & 07777) | S_IRWXU);
  std::error_code ec;
  for (stdfs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    make_removable(it->path());
  }
}

}  // namespace

Sandbox::Sandbox() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") + "/kestl-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "sandbox: cannot create %s: %s\n", pattern.c_str(), std::strerror(errno));
    std::abort();
  }
  std::error_code ec;
  root_ = stdfs::canonical(pattern, ec);
  if (ec || !stdfs::create_directory(home(), ec)) {
    std::fprintf(stderr, "sandbox: cannot set up %s: %s\n", pattern.c_str(), ec.message().c_str());
    std::abort();
  }
  const stdfs::path git_config = root_ / "gitconfig";
  std::ofstream(git_config) << "[user]\n"
                               "\tname = Kestl Test\n"
                               "\temail = test@example.com\n"
                               "[init]\n"
                               "\tdefaultBranch = main\n";

  env_ = {
      {"HOME", home().string()},
      {"GIT_CONFIG_GLOBAL", git_config.string()},
      {"GIT_CONFIG_NOSYSTEM", "1"},
      {"LANG", "C.UTF-8"},
  };
  for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name); value != nullptr) {
      env_[name] = value;
    }
  }
}

Sandbox::~Sandbox() {
  make_removable(root_);
  std::error_code ec;
  stdfs::remove_all(root_, ec);
  if (ec) {
    ADD_FAILURE() << "cannot remove " << root_ << ": " << ec.message();
  }
}

std::optional<stdfs::path> find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  return resolve(name, path != nullptr ? path : "");
}

stdfs::path kestl_binary() {
  return KESTL_BINARY;
}

RunResult Sandbox::kestl(const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> argv{kestl_binary().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, options);
}

RunResult Sandbox::run(const std::vector<std::string>& argv, const RunOptions& options) {
  return run_child(argv, env_, (home() / options.cwd).string(), options);
}

void Sandbox::set_env(const std::string& name, std::string value) {
  env_[name] = std::move(value);
}

void Sandbox::unset_env(const std::string& name) {
  env_.erase(name);
}

void Sandbox::write(const stdfs::path& rel, std::string_view content) const {
  const stdfs::path file = path(rel);
  std::error_code ec;
  stdfs::create_directories(file.parent_path(), ec);
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(content.data(), static_cast<std::streamsize>(content.size()));
  stream.close();
  if (ec || !stream) {
    ADD_FAILURE() << "cannot write " << file;
  }
}

std::string Sandbox::read(const stdfs::path& rel) const {
  std::ifstream stream(path(rel), std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  if (!stream) {
    ADD_FAILURE() << "cannot read " << path(rel);
    return {};
  }
  return content;
}

void Sandbox::mkdir(const stdfs::path& rel) const {
  std::error_code ec;
  stdfs::create_directories(path(rel), ec);
  if (ec) {
    ADD_FAILURE() << "cannot create " << path(rel) << ": " << ec.message();
  }
}

void Sandbox::symlink(const stdfs::path& rel, const stdfs::path& target) const {
  std::error_code ec;
  stdfs::create_directories(path(rel).parent_path(), ec);
  if (!ec) {
    stdfs::create_symlink(target, path(rel), ec);
  }
  if (ec) {
    ADD_FAILURE() << "cannot link " << path(rel) << " to " << target << ": " << ec.message();
  }
}

bool Sandbox::exists(const stdfs::path& rel) const {
  struct stat st {};
  return ::lstat(path(rel).c_str(), &st) == 0;
}

bool Sandbox::is_symlink(const stdfs::path& rel) const {
  struct stat st {};
  return ::lstat(path(rel).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

stdfs::path Sandbox::link_target(const stdfs::path& rel) const {
  std::error_code ec;
  stdfs::path target = stdfs::read_symlink(path(rel), ec);
  if (ec) {
    ADD_FAILURE() << "cannot read link " << path(rel) << ": " << ec.message();
    return {};
  }
  return target;
}

}  // namespace kestl::test
