/*
 * Checks that a second acquire on a held directory, even from another thread of this process,
 * names the holder's pid and blocks until it is released, and that a missing directory yields the
 * system's error.
 */
#include "util/lock.hpp"

#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace kestl::fs {
namespace {

TEST(DirectoryLock, SecondTakerWaitsNamingTheHolderUntilTheFirstLetsGo) {
  test::TempDir dir;
  std::optional<DirectoryLock> first = DirectoryLock::acquire(dir.path(), [](auto) {
                                         ADD_FAILURE() << "nobody holds the lock yet";
                                       }).value();

  // Atomics, since the second thread writes them while the main thread reads.
  std::atomic<bool> told{false};
  std::atomic<pid_t> holder{0};
  std::atomic<bool> second_has_it{false};
  std::thread second([&] {
    const Result<DirectoryLock> lock =
        DirectoryLock::acquire(dir.path(), [&](std::optional<pid_t> pid) {
          // -1 when no pid was found, so the check against getpid fails.
          holder = pid.value_or(-1);
          told = true;
        });
    EXPECT_TRUE(lock);
    second_has_it = true;
  });
  // on_wait runs before the blocking wait starts, so this cannot spin forever.
  while (!told) {
    std::this_thread::yield();
  }
  // A lock is taken per open directory, so a second open in this same process waits too.
  EXPECT_EQ(holder, ::getpid());
  EXPECT_FALSE(second_has_it);
  // Destroying the first lock closes its descriptor and drops the flock, letting the second
  // acquire return.
  first.reset();
  second.join();
  EXPECT_TRUE(second_has_it);
}

TEST(DirectoryLock, MissingDirectoryIsAnError) {
  test::TempDir dir;
  const Result<DirectoryLock> lock = DirectoryLock::acquire(dir.path() / "nowhere", [](auto) {});
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().message(), "No such file or directory");
}

}  // namespace
}  // namespace kestl::fs
