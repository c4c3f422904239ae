#include "util/threads.hpp"

#include <atomic>
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

namespace kestl::threads {
namespace {

TEST(ForEachIndex, VisitsEveryIndexOnceWhateverTheCountAndWorkers) {
  for (const std::size_t count : {0UL, 1UL, 1023UL, 1024UL, 1025UL, 5000UL}) {
    for (const unsigned workers : {1U, 2U, 8U}) {
      SCOPED_TRACE(testing::Message() << count << " indices on " << workers << " workers");
      std::vector<std::atomic<int>> visits(count);
      for_each_index(count, workers, [&](std::size_t i) { ++visits[i]; });
      for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(visits[i], 1) << "index " << i;
      }
    }
  }
}

}  // namespace
}  // namespace kestl::threads
