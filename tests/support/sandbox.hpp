#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The throwaway HOME in which end-to-end tests run the real kestl binary, cut off from the user's
// own files, git configuration and environment.
namespace kestl::test {

// How a child runs inside the sandbox. Members have default initializers, so designated
// initializers such as {.tty = true} may leave any of them out.
struct RunOptions {
  // Piped to standard input (then closed). With `tty`, typed on the terminal instead:
  // sent once the child has written its first output (or after a second of silence),
  // so a prompt that switches the terminal to raw mode sees the keys.
  std::string stdin_text{};
  // Working directory; empty means HOME, and a relative path is taken from HOME.
  std::filesystem::path cwd{};
  // Runs the child as the session leader of a 24x80 pseudo-terminal that is its
  // standard input, output and error and its controlling terminal. Without it the
  // child has pipes and no controlling terminal at all (/dev/tty cannot be opened).
  bool tty = false;
  // A child still running after this is killed, with its process group, and the test
  // fails.
  std::chrono::milliseconds timeout = std::chrono::seconds(20);
};

// How a child ended and what it wrote.
struct RunResult {
  int status = 0;     // exit code, or 128 + signal number when killed
  std::string out{};  // standard output; with `tty`, everything shown on the terminal
  std::string err{};  // standard error; always empty with `tty`
};

// A throwaway HOME for running the real kestl binary. The temporary directory holds
// `home/` and a private git configuration outside it; children see only HOME, PATH,
// GIT_CONFIG_GLOBAL, GIT_CONFIG_NOSYSTEM=1, LANG=C.UTF-8 and the sanitizer options
// passed through from ours. Helpers report problems as test failures.
class Sandbox {
 public:
  Sandbox();
  // Removes the whole directory, even parts a test made read-only.
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Runs the freshly built kestl with `args`.
  RunResult kestl(const std::vector<std::string>& args, const RunOptions& options = {});
  // Runs any program (looked up on the sandbox's PATH) with the sandbox's environment.
  RunResult run(const std::vector<std::string>& argv, const RunOptions& options = {});

  // Sets or removes a variable for later runs.
  void set_env(const std::string& name, std::string value);
  void unset_env(const std::string& name);
  const std::map<std::string, std::string>& env() const { return env_; }

  // The temporary directory itself, for things outside HOME. Symbolic links resolved.
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path home() const { return root_ / "home"; }
  // HOME/.dotfiles
  std::filesystem::path repo() const { return home() / ".dotfiles"; }
  // HOME/.config/kestl/config.toml
  std::filesystem::path config_path() const { return home() / ".config/kestl/config.toml"; }
  // HOME/rel (an absolute `rel` is kept as it is).
  std::filesystem::path path(const std::filesystem::path& rel) const { return home() / rel; }

  // Writes a file, creating its parent directories.
  void write(const std::filesystem::path& rel, std::string_view content) const;
  // The file's content; a test failure and "" when it cannot be read.
  std::string read(const std::filesystem::path& rel) const;
  // Creates the directory and its parents.
  void mkdir(const std::filesystem::path& rel) const;
  // Creates a symbolic link at `rel` whose content is `target`, creating parents.
  void symlink(const std::filesystem::path& rel, const std::filesystem::path& target) const;
  // Whether anything, a dangling link included, is at `rel` (lstat).
  bool exists(const std::filesystem::path& rel) const;
  bool is_symlink(const std::filesystem::path& rel) const;
  // The link's content; a test failure and "" when `rel` is not a link.
  std::filesystem::path link_target(const std::filesystem::path& rel) const;

 private:
  std::filesystem::path root_;
  std::map<std::string, std::string> env_;
};

// The program `name` as found on this process's PATH, as the sandbox finds programs on its own.
std::optional<std::filesystem::path> find_on_path(const std::string& name);
// The freshly built kestl that Sandbox::kestl runs, for the programs a test runs that run it.
std::filesystem::path kestl_binary();

}  // namespace kestl::test
