// Start-up time of short commands, measured by running them directly (no shell, no env) in
// turns, so that a burst of load on the machine hits all of them alike.
//   spawn_time RUNS -- COMMAND... [-- COMMAND...]...
// Each round runs every command once, with standard output and error sent to /dev/null, and
// times it from the spawn to the end of the wait. Prints one line per command: the median and
// the lowest time of its runs in microseconds, then the command.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs the command once and returns its wall time in microseconds, or -1 when it failed.
long run_once(const std::vector<char*>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid) {
    return -1;
  }
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return std::chrono::duration_cast<std::chrono::microseconds>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::string(argv[2]) != "--") {
    std::fprintf(stderr, "usage: spawn_time RUNS -- COMMAND... [-- COMMAND...]...\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  std::vector<std::vector<char*>> commands;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--") {
      commands.emplace_back();
    } else {
      commands.back().push_back(argv[i]);
    }
  }
  for (auto& command : commands) {
    command.push_back(nullptr);
  }
  std::vector<std::vector<long>> times(commands.size());
  for (int round = 0; round < runs; ++round) {
    for (std::size_t c = 0; c < commands.size(); ++c) {
      const long us = run_once(commands[c]);
      if (us < 0) {
        std::fprintf(stderr, "spawn_time: %s failed\n", commands[c][0]);
        return 1;
      }
      times[c].push_back(us);
    }
  }
  for (std::size_t c = 0; c < commands.size(); ++c) {
    std::vector<long>& t = times[c];
    std::sort(t.begin(), t.end());
    std::string shown;
    for (char* word : commands[c]) {
      if (word != nullptr) {
        shown += (shown.empty() ? "" : " ") + std::string(word);
      }
    }
    std::printf("%ld %ld %s\n", t[t.size() / 2], t.front(), shown.c_str());
  }
  return 0;
}
