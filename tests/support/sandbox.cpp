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
#include <thread>

#include <gtest/gtest.h>

#include "support/pty.hpp"
#include "util/fd.hpp"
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

struct Pipe {
  Fd read;
  Fd write;
};

Pipe make_pipe() {
  std::array<int, 2> fds{-1, -1};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2: " << std::strerror(errno);
  }
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

void set_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    ADD_FAILURE() << "fcntl: " << std::strerror(errno);
  }
}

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

// Sent by a child that failed before exec.
struct StartFailure {
  int step;  // 0: chdir, 1: exec
  int errnum;
};

// Everything the forked child does before exec. Only async-signal-safe calls: the
// test binary may have other threads, whose locks the child inherits held.
[[noreturn]] void start_child(const char* program, char* const* argv, char* const* envp,
                              const char* cwd, int in, int out, int err, bool controlling_tty,
                              int report) {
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
  // A session of its own: without a terminal it has no controlling terminal at all,
  // and with one the terminal becomes its controlling terminal.
  ::setsid();
  if (controlling_tty) {
    ::ioctl(in, TIOCSCTTY, 0);
  }
  ::dup2(in, STDIN_FILENO);
  ::dup2(out, STDOUT_FILENO);
  ::dup2(err, STDERR_FILENO);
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

// Runs `argv` to its end: with pipes, or on a fresh pty when `options.tty`.
// Fork and exec rather than posix_spawn because the pty case needs steps posix_spawn
// cannot express in order: setsid, then TIOCSCTTY on the slave, then the dup2s.
RunResult run_child(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
                    const stdfs::path& cwd, const RunOptions& options) {
  RunResult result;
  if (argv.empty()) {
    ADD_FAILURE() << "no program to run";
    result.status = 127;
    return result;
  }
  const auto path_entry = env.find("PATH");
  const char* our_path = std::getenv("PATH");
  const std::string search_path =
      path_entry != env.end() ? path_entry->second : (our_path != nullptr ? our_path : "");
  const std::optional<std::string> program = resolve(argv.front(), search_path);
  if (!program) {
    result.status = 127;
    result.err = "sandbox: cannot run " + argv.front() + ": not found on PATH\n";
    return result;
  }
  std::vector<std::string> environment;
  for (const auto& [name, value] : env) {
    environment.push_back(name + "=" + value);
  }
  const std::vector<char*> child_argv = pointers_to(argv);
  const std::vector<char*> child_envp = pointers_to(environment);
  const std::string child_cwd = cwd.string();

  std::optional<Pty> pty;
  Pipe in;
  Pipe out;
  Pipe err;
  if (options.tty) {
    pty.emplace(Pty::open(24, 80));
    if (pty->master() < 0) {
      ADD_FAILURE() << "cannot open a pseudo-terminal: " << pty->error();
      result.status = 127;
      return result;
    }
  } else {
    in = make_pipe();
    out = make_pipe();
    err = make_pipe();
  }
  Pipe report = make_pipe();

  const pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    result.status = 127;
    return result;
  }
  if (pid == 0) {
    if (pty) {
      start_child(program->c_str(), child_argv.data(), child_envp.data(), child_cwd.c_str(),
                  pty->slave(), pty->slave(), pty->slave(), true, report.write.get());
    }
    start_child(program->c_str(), child_argv.data(), child_envp.data(), child_cwd.c_str(),
                in.read.get(), out.write.get(), err.write.get(), false, report.write.get());
  }

  in.read.reset();
  out.write.reset();
  err.write.reset();
  report.write.reset();
  // The report pipe closes on a successful exec; anything on it is a failure to start.
  StartFailure failure{};
  ssize_t got = 0;
  do {
    got = ::read(report.read.get(), &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    int ignored = 0;
    ::waitpid(pid, &ignored, 0);
    result.status = 127;
    result.err = "sandbox: cannot " +
                 (failure.step == 0 ? "change to " + child_cwd : "run " + *program) + ": " +
                 std::strerror(failure.errnum) + "\n";
    return result;
  }

  const auto start = Clock::now();
  const auto deadline = start + options.timeout;
  Fd terminal;
  Fd input;
  if (pty) {
    // The child has its copy now; with ours closed, reading the master fails with EIO
    // once every process on the terminal has let go of it.
    pty->close_slave();
    terminal = Fd(::fcntl(pty->master(), F_DUPFD_CLOEXEC, 0));
    set_nonblocking(terminal.get());
  } else {
    input = std::move(in.write);
  }
  std::string_view keys = options.stdin_text;
  if (!pty && keys.empty()) {
    input.reset();
  }
  if (input.valid()) {
    set_nonblocking(input.get());
  }

  bool timed_out = false;
  const SigpipeBlock block_sigpipe;
  std::array<char, 65536> buffer{};
  while (terminal.valid() || input.valid() || out.read.valid() || err.read.valid()) {
    const auto now = Clock::now();
    if (now >= deadline) {
      timed_out = true;
      break;
    }
    const bool typing = terminal.valid() && !keys.empty();
    const bool typing_due = typing && (!result.out.empty() || now >= start + k_typing_grace);
    auto wait = deadline - now;
    if (typing && !typing_due) {
      wait = std::min(wait, start + k_typing_grace - now);
    }
    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    if (terminal.valid()) {
      fds[count++] = {terminal.get(), static_cast<short>(POLLIN | (typing_due ? POLLOUT : 0)), 0};
    }
    if (input.valid()) {
      fds[count++] = {input.get(), POLLOUT, 0};
    }
    for (const Fd* fd : {&out.read, &err.read}) {
      if (fd->valid()) {
        fds[count++] = {fd->get(), POLLIN, 0};
      }
    }
    const auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    if (::poll(fds.data(), count, static_cast<int>(wait_ms)) < 0) {
      if (errno == EINTR) {
        continue;
      }
      ADD_FAILURE() << "poll: " << std::strerror(errno);
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      const pollfd& ready = fds[i];
      if (ready.revents == 0) {
        continue;
      }
      const bool is_terminal = terminal.valid() && ready.fd == terminal.get();
      if ((is_terminal && (ready.revents & POLLOUT) != 0) ||
          (input.valid() && ready.fd == input.get())) {
        const ssize_t n = ::write(ready.fd, keys.data(), keys.size());
        if (n >= 0) {
          keys.remove_prefix(static_cast<std::size_t>(n));
        } else if (errno != EAGAIN && errno != EINTR) {
          keys = {};  // the child stopped reading
        }
        if (keys.empty() && !is_terminal) {
          input.reset();
        }
        if (!is_terminal || (ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
          continue;
        }
      }
      Fd& source = is_terminal                                      ? terminal
                   : out.read.valid() && ready.fd == out.read.get() ? out.read
                                                                    : err.read;
      std::string& sink = &source == &err.read ? result.err : result.out;
      const ssize_t n = ::read(source.get(), buffer.data(), buffer.size());
      if (n > 0) {
        sink.append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        source.reset();  // end of file, or EIO from a terminal nobody holds any more
      }
    }
  }

  int status = 0;
  for (;;) {
    if (!timed_out && Clock::now() >= deadline) {
      timed_out = true;
    }
    if (timed_out) {
      // The child leads its own process group: take down whatever it started too.
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
    }
    const pid_t done = ::waitpid(pid, &status, timed_out ? 0 : WNOHANG);
    if (done == pid) {
      break;
    }
    if (done < 0 && errno != EINTR) {
      ADD_FAILURE() << "waitpid: " << std::strerror(errno);
      break;
    }
    if (done == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.status = 128 + WTERMSIG(status);
  }
  if (timed_out) {
    ADD_FAILURE() << "timed out after " << options.timeout.count()
                  << " ms and killed: " << join(argv) << "\n--- output so far:\n"
                  << result.out << "\n--- errors so far:\n"
                  << result.err;
  }
  return result;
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

RunResult Sandbox::kestl(std::vector<std::string> args, RunOptions options) {
  args.insert(args.begin(), KESTL_BINARY);
  return run(std::move(args), std::move(options));
}

RunResult Sandbox::run(std::vector<std::string> argv, RunOptions options) {
  return run_child(std::move(argv), env_, home() / options.cwd, options);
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
