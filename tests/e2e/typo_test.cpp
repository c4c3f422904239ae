/*
 * End-to-end check of the tip kestl prints for a mistyped command, option, subcommand, profile or
 * group, naming the nearest known one, and that no tip appears when nothing is near. The exit
 * status is checked in every case.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/repository.hpp"
#include "support/sandbox.hpp"

namespace kestl::test {
namespace {

TEST(Typos, AClosestCommandOptionProfileOrGroupIsOfferedAndTheStatusIsKept) {
  Sandbox home;
  // The home and work profiles give "wrok" a near match, while "laptop" has none.
  manage(home, {"common/.bashrc"}, {.profiles = home_and_work_store()});
  // The group must exist before the loop so that "shel" has a name to be near.
  ASSERT_EQ(home.kestl({"group", "create", "shell", "--files", ".bashrc"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string tip;  // empty: none
  };
  // Status 2 goes with parse-level mistakes and 1 with a valid command given an unknown profile or
  // group.
  const std::vector<Case> cases = {
      {{"stauts"}, 2, "tip: a similar command exists: 'status'"},
      {{"--verison"}, 2, "tip: a similar option exists: '--version'"},
      {{"add", "--dryrun", ".bashrc"}, 2, "tip: a similar option exists: '--dry-run'"},
      {{"profile", "st", "work"}, 2, "tip: a similar command exists: 'set'"},
      {{"profile", "set", "wrok"}, 1, "tip: a similar profile exists: 'work'"},
      {{"group", "apply", "shel"}, 1, "tip: a similar group exists: 'shell'"},
      {{"xyzzy"}, 2, ""},
      {{"profile", "set", "laptop"}, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const RunResult r = home.kestl(c.args);
    EXPECT_EQ(r.status, c.status);
    // None of these errors writes to stdout.
    EXPECT_EQ(r.out, "");
    if (c.tip.empty()) {
      // Any "tip:" anywhere in stderr fails the case.
      EXPECT_EQ(r.err.find("tip:"), std::string::npos) << r.err;
    } else {
      // Usage errors put the tip between the error and the usage line; command errors end with it.
      EXPECT_NE(r.err.find("\n\n  " + c.tip + "\n"), std::string::npos) << r.err;
    }
  }
}

}  // namespace
}  // namespace kestl::test
