#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/result.hpp"

// Child processes, started from argument vectors and never through a shell, with their streams,
// environment and time limit said in one value.
namespace kestl::process {

// Where a child's standard stream goes.
enum class Stdio {
  capture,  // a pipe read (output) or fed from Invocation::stdin_text (standard input)
  inherit,  // the parent's stream (the terminal)
  null,     // /dev/null
};

// One child process: started with posix_spawnp from an argument vector, never a shell.
// User-supplied names belong after "--" where the program accepts it. Every member has
// a default initializer so designated initializers can leave any of them out.
struct Invocation {
  std::vector<std::string> argv{};
  std::filesystem::path cwd{};  // empty: the parent's
  Stdio input = Stdio::null;    // capture: fed with `stdin_text`
  Stdio output = Stdio::capture;
  Stdio errors = Stdio::capture;
  std::string stdin_text{};                                // written when input is capture
  std::vector<std::pair<std::string, std::string>> env{};  // set on top of the parent's
  std::vector<std::string> unset_env{};  // names of the parent's variables the child goes without
  bool clear_env = false;                // the environment is `env` alone, nothing of the parent's
  // Set: the child starts in a session of its own (no controlling terminal, so it
  // cannot read ours), and when it is still running after this long, it is killed
  // together with every process it started in its session's group.
  std::optional<std::chrono::milliseconds> timeout{};
  // Set: the child starts with this umask instead of ours. Ours is changed for the moment of
  // the start and put back, so set it only while no other thread creates files.
  std::optional<mode_t> umask{};
};

// The umask for children whose new files are the user's alone (mode 0600, directories 0700).
inline constexpr mode_t k_private_umask = 077;

// How a child ended: exactly one of exit_code and signal is set.
struct ProcessResult {
  std::optional<int> exit_code{};
  std::optional<int> signal{};
  bool core_dumped = false;
  std::string out{};          // captured standard output
  std::string err{};          // captured standard error
  bool input_broken = false;  // the child closed standard input before taking all of stdin_text
  bool timed_out = false;     // killed when Invocation::timeout ran out
  bool ok() const { return exit_code == 0; }
  // "exit status: N" or "signal: N (SIGNAME)" with " (core dumped)" when it applies.
  std::string describe() const;
};

// Runs the child to its end. Fails only when it could not be started; a child that
// ran and failed is a ProcessResult whose ok() is false. A standard input pipe the
// child closes early is not an error either; it sets input_broken.
Result<ProcessResult> run(const Invocation& call);

// Starts the child in a session of its own with every standard stream on /dev/null
// and does not wait for it; it outlives this process.
Result<void> spawn_detached(const Invocation& call);

// Starts the child on this process's standard streams, in this session, and does not wait
// for it; it outlives this process. The stream members of `call` are not used.
Result<void> spawn_inherited(const Invocation& call);

}  // namespace kestl::process
