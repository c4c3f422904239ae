#include "repo/variants.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "repo/scan.hpp"
#include "support/sample_repository.hpp"

namespace kestl::repo {
namespace {

using Variants = test::SampleRepository;

TEST_F(Variants, EachScannedRelIsVisitedAsOverTheWholeScan) {
  // Each rel as visited: "rel -> source", or "rel -> none" when no variant is effective.
  using Visits = std::vector<std::string>;
  auto recorder = [](Visits& visits) {
    return [&visits](const std::string& rel, const ManagedFile* effective) {
      visits.push_back(rel + " -> " + (effective ? effective->source : "none"));
      return Result<void>();
    };
  };
  for (const std::optional<std::string>& active :
       {std::optional<std::string>(), std::optional<std::string>("work")}) {
    SCOPED_TRACE(active.value_or("(none)"));
    const auto files = scan_repository(root());
    ASSERT_TRUE(files);
    Visits listed;
    Visits scanned;
    std::size_t told = 0;
    ASSERT_TRUE(for_each_rel(root(), active, *files, recorder(listed)));
    ASSERT_TRUE(for_each_scanned_rel(
        root(), active, [&](std::size_t rels) { told = rels; }, recorder(scanned)));
    EXPECT_GE(listed.size(), 7U);
    EXPECT_EQ(scanned, listed);
    EXPECT_EQ(told, listed.size());
  }

  int visited = 0;
  const Result<void> stopped = for_each_scanned_rel(
      root(), std::nullopt, [](std::size_t) {},
      [&](const std::string&, const ManagedFile*) {
        return ++visited == 2 ? Result<void>(Error("stop")) : Result<void>();
      });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message(), "stop");
  EXPECT_EQ(visited, 2);
}

}  // namespace
}  // namespace kestl::repo
