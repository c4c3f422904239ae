#include "util/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

#include "util/fd.hpp"
#include "util/sigpipe_block.hpp"

extern char** environ;

namespace kestl::process {
namespace {

struct Pipe {
  Fd read;
  Fd write;
};

Result<Pipe> make_pipe() {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
    return Error::from_errno(errno);
  }
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// posix_spawn's attribute and file-action objects, destroyed on every path out.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawnattr_init(&attr_);
    ::posix_spawn_file_actions_init(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }

  // The child starts with no blocked signals and SIGPIPE at its default action,
  // whatever this process has set for itself. `extra` adds posix_spawn flags.
  int set_signals(short extra) {
    sigset_t none;
    sigemptyset(&none);
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    int rc = ::posix_spawnattr_setsigmask(&attr_, &none);
    if (rc == 0) {
      rc = ::posix_spawnattr_setsigdefault(&attr_, &pipe_only);
    }
    if (rc == 0) {
      rc = ::posix_spawnattr_setflags(
          &attr_, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | extra));
    }
    return rc;
  }

  // Points the child's descriptor `target` at `fd` (kept open in the child by dup2).
  int dup_to(int fd, int target) {
    return ::posix_spawn_file_actions_adddup2(&actions_, fd, target);
  }

  // Opens /dev/null as the child's descriptor `target`.
  int null_to(int target, int flags) {
    return ::posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", flags, 0);
  }

  int chdir_to(const std::filesystem::path& dir) {
    return ::posix_spawn_file_actions_addchdir_np(&actions_, dir.c_str());
  }

  posix_spawnattr_t* attr() { return &attr_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }

 private:
  posix_spawnattr_t attr_{};
  posix_spawn_file_actions_t actions_{};
};

// Sets the umask for the life of the object.
class ScopedUmask {
 public:
  explicit ScopedUmask(std::optional<mode_t> mask)
      : previous_(mask ? std::optional<mode_t>(::umask(*mask)) : std::nullopt) {}
  ~ScopedUmask() {
    if (previous_) {
      ::umask(*previous_);
    }
  }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  std::optional<mode_t> previous_;
};

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

// The call's environment as "NAME=value" strings: the parent's (none with clear_env) less the
// variables it sets or drops, then the ones it sets. Our own environ is left alone: another
// thread may be reading it.
std::vector<std::string> child_environment(const Invocation& call) {
  const auto kept = [&call](std::string_view name) {
    return std::none_of(call.env.begin(), call.env.end(),
                        [name](const auto& entry) { return entry.first == name; }) &&
           std::find(call.unset_env.begin(), call.unset_env.end(), name) == call.unset_env.end();
  };
  std::vector<std::string> entries;
  for (char** entry = call.clear_env ? nullptr : environ; entry != nullptr && *entry != nullptr;
       ++entry) {
    const std::string_view text(*entry);
    if (kept(text.substr(0, text.find('=')))) {
      entries.emplace_back(text);
    }
  }
  for (const auto& [name, value] : call.env) {
    entries.push_back(name + "=" + value);
  }
  return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (auto& s : strings) {
    pointers.push_back(s.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// Starts `call.argv` with the prepared setup and returns the child's pid.
Result<pid_t> spawn(const Invocation& call, SpawnSetup& setup) {
  // An empty argument vector or program name would make posix_spawnp search PATH for
  // nothing; report it the way the OS reports a missing program.
  if (call.argv.empty() || call.argv.front().empty()) {
    return Error::from_errno(ENOENT);
  }
  if (!call.cwd.empty()) {
    if (const int rc = setup.chdir_to(call.cwd); rc != 0) {
      return Error::from_errno(rc);
    }
  }
  std::vector<std::string> args = call.argv;
  std::vector<std::string> environment = child_environment(call);
  const std::vector<char*> argv = pointers_to(args);
  const std::vector<char*> envp = pointers_to(environment);
  pid_t pid = -1;
  // posix_spawn has no attribute for the umask: the child takes ours as it is when it starts,
  // so ours holds the call's only for that moment (a file another thread created then would get
  // it too; see Invocation::umask).
  const ScopedUmask child_umask(call.umask);
  // glibc reports a failed exec or file action synchronously as the return value.
  if (const int rc =
          ::posix_spawnp(&pid, argv[0], setup.actions(), setup.attr(), argv.data(), envp.data());
      rc != 0) {
    return Error::from_errno(rc);
  }
  return pid;
}

// When a call started now with `timeout` runs out; never without one.
Deadline deadline_after(std::optional<std::chrono::milliseconds> timeout) {
  if (!timeout) {
    return std::nullopt;
  }
  return Clock::now() + *timeout;
}

// Milliseconds for poll() until `deadline`: -1 (no limit) without one, 0 once past it.
int poll_wait(const Deadline& deadline) {
  if (!deadline) {
    return -1;
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Our ends of the pipes of a running child. It feeds `input` to the child's standard input and
// reads its two output pipes until both reach end of file or the deadline passes (then
// result.timed_out is set). Everything goes through one poll() loop, so a child that fills one
// pipe while we wait on another never deadlocks against us.
class Exchange {
 public:
  Exchange(Fd& input_fd, std::string_view input, Fd& out_fd, Fd& err_fd, ProcessResult& result)
      : input_fd_(input_fd), input_(input), out_fd_(out_fd), err_fd_(err_fd), result_(result) {}

  Result<void> run(const Deadline& deadline) {
    if (input_fd_.valid() && input_.empty()) {
      input_fd_.reset();
    }
    KESTL_TRY(make_input_nonblocking());
    const SigpipeBlock block_sigpipe;
    while (input_fd_.valid() || out_fd_.valid() || err_fd_.valid()) {
      KESTL_TRY_ASSIGN(const bool in_time, poll_once(deadline));
      if (!in_time) {
        result_.timed_out = true;
        return {};
      }
    }
    return {};
  }

 private:
  // Our end must never block: a full pipe is waited on through poll instead.
  Result<void> make_input_nonblocking() {
    if (!input_fd_.valid()) {
      return {};
    }
    const int flags = ::fcntl(input_fd_.get(), F_GETFL);
    if (flags < 0 || ::fcntl(input_fd_.get(), F_SETFL, flags | O_NONBLOCK) < 0) {
      return Error::from_errno(errno);
    }
    return {};
  }

  // Waits for the open pipes and serves each one that is ready. False when the deadline has
  // passed with none ready.
  Result<bool> poll_once(const Deadline& deadline) {
    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    auto watch = [&](const Fd& fd, short events) {
      if (fd.valid()) {
        fds[count++] = pollfd{fd.get(), events, 0};
      }
    };
    watch(input_fd_, POLLOUT);
    watch(out_fd_, POLLIN);
    watch(err_fd_, POLLIN);
    const int ready = ::poll(fds.data(), count, poll_wait(deadline));
    if (ready < 0) {
      if (errno == EINTR) {
        return true;
      }
      return Error::from_errno(errno);
    }
    if (ready == 0 && deadline && Clock::now() >= *deadline) {
      return false;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents != 0) {
        KESTL_TRY(serve(fds[i].fd));
      }
    }
    return true;
  }

  Result<void> serve(int ready_fd) {
    if (input_fd_.valid() && ready_fd == input_fd_.get()) {
      return feed();
    }
    if (out_fd_.valid() && ready_fd == out_fd_.get()) {
      return drain(out_fd_, result_.out);
    }
    return drain(err_fd_, result_.err);
  }

  // Writes what the pipe takes of the input left; closes it once all is written or the child
  // has closed its end.
  Result<void> feed() {
    const ssize_t n = ::write(input_fd_.get(), input_.data(), input_.size());
    if (n >= 0) {
      input_.remove_prefix(static_cast<std::size_t>(n));
      if (input_.empty()) {
        input_fd_.reset();
      }
    } else if (errno == EPIPE) {
      result_.input_broken = true;
      input_fd_.reset();
    } else if (errno != EAGAIN && errno != EINTR) {
      return Error::from_errno(errno);
    }
    return {};
  }

  // Appends what the pipe holds to `sink`; closes it at end of file.
  Result<void> drain(Fd& source, std::string& sink) {
    const ssize_t n = ::read(source.get(), buffer_.data(), buffer_.size());
    if (n > 0) {
      sink.append(buffer_.data(), static_cast<std::size_t>(n));
    } else if (n == 0) {
      source.reset();
    } else if (errno != EAGAIN && errno != EINTR) {
      return Error::from_errno(errno);
    }
    return {};
  }

  Fd& input_fd_;
  std::string_view input_;
  Fd& out_fd_;
  Fd& err_fd_;
  ProcessResult& result_;
  std::array<char, 65536> buffer_{};
};

// Waits for the child to end. With a deadline, a child still running when it passes
// (or already past it) is killed with its whole process group first.
Result<int> wait_for(pid_t pid, const Deadline& deadline, ProcessResult& result) {
  int status = 0;
  for (;;) {
    if (result.timed_out) {
      ::kill(-pid, SIGKILL);
    }
    const bool may_block = !deadline || result.timed_out;
    const pid_t done = ::waitpid(pid, &status, may_block ? 0 : WNOHANG);
    if (done == pid) {
      return status;
    }
    if (done < 0 && errno != EINTR) {
      return Error::from_errno(errno);
    }
    if (done == 0) {
      // Output has ended but the child has not: look again shortly, up to the deadline.
      result.timed_out = Clock::now() >= *deadline;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

// Our ends of the pipes to a child's standard streams; empty for a stream that is not captured.
struct ChildPipes {
  Pipe input;
  Pipe out;
  Pipe err;
};

// Points the child's descriptor `target` at /dev/null or at its end of `pipe`, as `how` says;
// an inherited stream needs nothing. The posix_spawn set-up call's error code.
int redirect(SpawnSetup& setup, Stdio how, int target, const Pipe& pipe, bool child_reads) {
  switch (how) {
    case Stdio::inherit:
      return 0;
    case Stdio::null:
      return setup.null_to(target, child_reads ? O_RDONLY : O_WRONLY);
    case Stdio::capture:
      return setup.dup_to(child_reads ? pipe.read.get() : pipe.write.get(), target);
  }
  return 0;
}

// Sets up the child's signals and standard streams in `setup` as the call asks, with a pipe for
// each captured stream.
Result<ChildPipes> set_up_child(const Invocation& call, SpawnSetup& setup) {
  ChildPipes pipes;
  // The first failing posix_spawn set-up call's error code; later ones are skipped.
  int rc = setup.set_signals(call.timeout ? POSIX_SPAWN_SETSID : 0);
  auto attach = [&](Stdio how, int target, Pipe& pipe, bool child_reads) -> Result<void> {
    if (how == Stdio::capture) {
      KESTL_TRY_ASSIGN(pipe, make_pipe());
    }
    if (rc == 0) {
      rc = redirect(setup, how, target, pipe, child_reads);
    }
    return {};
  };
  KESTL_TRY(attach(call.input, STDIN_FILENO, pipes.input, true));
  KESTL_TRY(attach(call.output, STDOUT_FILENO, pipes.out, false));
  KESTL_TRY(attach(call.errors, STDERR_FILENO, pipes.err, false));
  if (rc != 0) {
    return Error::from_errno(rc);
  }
  return pipes;
}

// Records how the child ended, from its wait status.
void record_status(int status, ProcessResult& result) {
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
    result.core_dumped = WCOREDUMP(status);
  }
}

}  // namespace

std::string ProcessResult::describe() const {
  if (exit_code) {
    return "exit status: " + std::to_string(*exit_code);
  }
  if (!signal) {
    return "no exit status";
  }
  std::string text = "signal: " + std::to_string(*signal);
  if (const char* abbrev = ::sigabbrev_np(*signal); abbrev != nullptr) {
    text += " (SIG" + std::string(abbrev) + ")";
  }
  if (core_dumped) {
    text += " (core dumped)";
  }
  return text;
}

Result<ProcessResult> run(const Invocation& call) {
  SpawnSetup setup;
  KESTL_TRY_ASSIGN(ChildPipes pipes, set_up_child(call, setup));
  KESTL_TRY_ASSIGN(const pid_t pid, spawn(call, setup));
  // Only the child keeps its ends; ours must close so end of file can arrive.
  pipes.input.read.reset();
  pipes.out.write.reset();
  pipes.err.write.reset();

  ProcessResult result;
  const Deadline deadline = deadline_after(call.timeout);
  const Result<void> exchanged =
      Exchange(pipes.input.write, call.stdin_text, pipes.out.read, pipes.err.read, result)
          .run(deadline);
  // Close everything before waiting, so a child blocked on one of our pipes ends.
  pipes.input.write.reset();
  pipes.out.read.reset();
  pipes.err.read.reset();
  KESTL_TRY_ASSIGN(const int status, wait_for(pid, deadline, result));
  KESTL_TRY(exchanged);
  record_status(status, result);
  return result;
}

Result<void> spawn_detached(const Invocation& call) {
  SpawnSetup setup;
  int rc = setup.set_signals(POSIX_SPAWN_SETSID);
  if (rc == 0) {
    rc = setup.null_to(STDIN_FILENO, O_RDONLY);
  }
  if (rc == 0) {
    rc = setup.null_to(STDOUT_FILENO, O_WRONLY);
  }
  if (rc == 0) {
    rc = setup.null_to(STDERR_FILENO, O_WRONLY);
  }
  if (rc != 0) {
    return Error::from_errno(rc);
  }
  // Not waited for: the child is reaped when this process ends.
  KESTL_TRY(spawn(call, setup));
  return {};
}

Result<void> spawn_inherited(const Invocation& call) {
  SpawnSetup setup;
  if (const int rc = setup.set_signals(0); rc != 0) {
    return Error::from_errno(rc);
  }
  // Not waited for, like a detached child.
  KESTL_TRY(spawn(call, setup));
  return {};
}

}  // namespace kestl::process
