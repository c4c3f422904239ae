// Commands that change HOME or the repository run one at a time; read-only ones never wait.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/repository.hpp"
#include "support/sandbox.hpp"
#include "util/fd.hpp"

namespace kestl::test {
namespace {

namespace stdfs = std::filesystem;

// Whether some process waits for a flock on the file open as `fd`: /proc/locks lists each
// waiter with "->" after the lock's number.
bool someone_waits_for(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    return false;
  }
  char file_id[64];
  // /proc/locks shows a file as hex major:minor followed by the decimal inode; the spaces on both
  // sides keep inode 12 from matching 123.
  std::snprintf(file_id, sizeof file_id, " %02x:%02x:%lu ", ::major(st.st_dev), ::minor(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    // Both markers must be on the same line: a waiter on this exact file.
    if (line.find(" -> ") != std::string::npos && line.find(file_id) != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST(Concurrent, ChangingCommandWaitsForTheLockHolderAndReadOnlyOnesDoNot) {
  Sandbox home;
  ASSERT_EQ(home.kestl({"init"}).status, 0);
  home.write(".bashrc", "mine\n");
  // Held the way another kestl process holds it.
  const Fd held(::open(home.repo().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);

  RunResult added;
  // add blocks on the lock, so it runs on its own thread; a tty is needed for the waiting notice,
  // whose "\r\n" ending is checked later.
  std::thread adding([&] { added = home.kestl({"add", ".bashrc"}, {.tty = true}); });
  bool waiting = false;
  // Polls at most 1000 times with 10 ms sleeps, about ten seconds, before giving up.
  for (int i = 0; i < 1000 && !waiting; ++i) {
    waiting = someone_waits_for(held.get());
    if (!waiting) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  EXPECT_TRUE(waiting) << "add did not wait for the lock";
  EXPECT_FALSE(home.is_symlink(".bashrc"))
      << "add changed HOME while another process held the lock";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"status"}, {"list"}, {"apply", "--check"}, {"add", "--dry-run", ".bashrc"}}) {
    // Read-only commands, and add with --dry-run, must finish while the lock is still held.
    EXPECT_EQ(home.kestl(args).status, 0) << args.front() << " waited or failed";
  }

  ASSERT_EQ(::flock(held.get(), LOCK_UN), 0);
  adding.join();
  EXPECT_EQ(added.status, 0) << added.out;
  // The notice names the holder's pid, which is this test process because it took the lock itself.
  EXPECT_NE(added.out.find("Waiting for another kestl process (pid " + std::to_string(::getpid()) +
                           ")...\r\n"),
            std::string::npos)
      << added.out;
  EXPECT_TRUE(home.is_symlink(".bashrc"));
  EXPECT_EQ(home.read(".bashrc"), "mine\n");
}

TEST(Concurrent, RacingAddsOfTheSameFilesLoseNothing) {
  Sandbox home;
  ASSERT_EQ(home.kestl({"init", "--no-git"}).status, 0);
  constexpr int k_files = 12;
  for (int i = 0; i < k_files; ++i) {
    home.write(".file" + std::to_string(i), "content " + std::to_string(i) + "\n");
    home.write(".dir" + std::to_string(i) + "/a/b", "deep " + std::to_string(i) + "\n");
  }
  std::vector<std::thread> runs;
  // Two identical runs per file race each other; their statuses are not checked, only the final
  // state of HOME.
  for (int i = 0; i < k_files; ++i) {
    for (int twice = 0; twice < 2; ++twice) {
      runs.emplace_back([&home, i] {
        home.kestl({"add", ".file" + std::to_string(i), ".dir" + std::to_string(i)});
      });
    }
  }
  for (std::thread& run : runs) {
    run.join();
  }
  for (int i = 0; i < k_files; ++i) {
    const std::string n = std::to_string(i);
    SCOPED_TRACE(n);
    // Each file ends up as one link into common with its content intact, whichever run won.
    EXPECT_EQ(home.link_target(".file" + n), home.repo() / "common" / (".file" + n));
    EXPECT_EQ(home.read(".file" + n), "content " + n + "\n");
    EXPECT_EQ(home.read(".dir" + n + "/a/b"), "deep " + n + "\n");
  }
}

TEST(Concurrent, ParallelProfileCreationsAreAllKept) {
  Sandbox home;
  ASSERT_EQ(home.kestl({"init"}).status, 0);
  constexpr int k_profiles = 16;
  std::vector<std::thread> runs;
  for (int i = 0; i < k_profiles; ++i) {
    runs.emplace_back([&home, i] {
      const RunResult r = home.kestl({"profile", "create", "p" + std::to_string(i)});
      EXPECT_EQ(r.status, 0) << r.err;
    });
  }
  for (std::thread& run : runs) {
    run.join();
  }
  const std::string store = home.read(home.repo() / ".kestl/profiles.json");
  for (int i = 0; i < k_profiles; ++i) {
    // Every name present means no concurrent write of profiles.json overwrote another one.
    EXPECT_NE(store.find("\"p" + std::to_string(i) + "\""), std::string::npos) << store;
  }
  // One commit per creation; the count is printed followed by a newline.
  EXPECT_EQ(commit_count(home), std::to_string(k_profiles) + "\n");
}

}  // namespace
}  // namespace kestl::test
