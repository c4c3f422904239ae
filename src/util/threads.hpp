#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// Spreading work over the processors for the passes that touch every managed file.
namespace kestl::threads {

// One worker per processor, at least one.
inline unsigned hardware_workers() {
  return std::max(1u, std::thread::hardware_concurrency());
}

// Runs `task` on the calling thread and on workers - 1 more threads, and waits for all.
template <class Task>
void run_on_threads(unsigned workers, const Task& task) {
  std::vector<std::jthread> threads;
  for (unsigned i = 1; i < workers; ++i) {
    try {
      threads.emplace_back(task);
    } catch (const std::system_error&) {
      break;  // fewer threads only make the work slower
    }
  }
  task();
}

// Calls `visit(i)` once for every i below `count`, on up to `workers` threads that take the
// indices in chunks: for work of many small steps, or of system calls, which run side by side.
// `visit` must be safe to call from several threads at once; the order of the calls is unspecified.
template <class Visit>
void for_each_index(std::size_t count, unsigned workers, const Visit& visit) {
  constexpr std::size_t k_chunk = 1024;  // few enough takes to keep the shared counter quiet
  std::atomic<std::size_t> next{0};
  const auto chunks = static_cast<unsigned>((count + k_chunk - 1) / k_chunk);
  run_on_threads(std::min(workers, chunks), [&] {
    for (std::size_t begin = next.fetch_add(k_chunk); begin < count;
         begin = next.fetch_add(k_chunk)) {
      for (std::size_t i = begin; i < std::min(begin + k_chunk, count); ++i) {
        visit(i);
      }
    }
  });
}

}  // namespace kestl::threads
