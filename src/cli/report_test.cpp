/*
 * Pins the exact report text for zero, one and several causes, and the exit status that goes with
 * a cancellation.
 */
#include "cli/report.hpp"

#include <gtest/gtest.h>

namespace kestl::cli {
namespace {

TEST(ErrorReport, LaysOutMessageAndCauses) {
  EXPECT_EQ(render_error_report(Error("Aborted")), "Error: Aborted\n");
  EXPECT_EQ(render_error_report(Error("Permission denied").wrap("Failed to read config from /c")),
            "Error: Failed to read config from /c\n\nCaused by:\n    Permission denied\n");
  // Each wrap makes its text the message and pushes the earlier one into the causes, nearest
  // first: top, then 0: middle, then 1: low.
  EXPECT_EQ(render_error_report(Error("low").wrap("middle").wrap("top")),
            "Error: top\n\nCaused by:\n    0: middle\n    1: low\n");
}

TEST(ErrorReport, CancellationPrintsNothingAndEndsWith130) {
  const Error cancelled = Error::cancelled();
  EXPECT_EQ(render_error_report(cancelled), "");
  EXPECT_EQ(cancelled.exit_status(), 130);
  EXPECT_EQ(Error("x").exit_status(), 1);
}

}  // namespace
}  // namespace kestl::cli
