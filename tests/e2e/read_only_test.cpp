/*
 * Runs a list of reading commands against a repository whose control directory was deleted and the
 * deletion committed, and after each one compares home_state with a snapshot taken beforehand and
 * expects an empty git status. The commit comes first, so that any file a command writes or
 * recreates in the repository shows up in the porcelain output.
 */
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/repository.hpp"
#include "support/sandbox.hpp"

// Commands that only read leave HOME and the repository as they found them: a repository
// without its control directory stays without one.
namespace kestl::test {
namespace {

namespace stdfs = std::filesystem;

TEST(ReadOnly, CommandsThatOnlyReadCreateAndChangeNothing) {
  Sandbox home;
  manage(home, {"common/.bashrc", "common/.config/app/conf"});
  // Without .kestl, a command that quietly recreated its control directory would be caught here
  // rather than passing unnoticed.
  stdfs::remove_all(home.repo() / ".kestl");
  ASSERT_EQ(repo_git(home, {"add", "-A"}).status, 0);
  ASSERT_EQ(repo_git(home, {"commit", "-q", "--allow-empty", "-m", "no control directory"}).status,
            0);
  const std::set<std::string> before = home_state(home);
  const std::vector<std::vector<std::string>> commands = {
      {"status"},
      {"status", "--all"},
      {"status", "--json"},
      {"list"},
      {"profile", "list"},
      {"profile", "current"},
      {"group", "list"},
      {"doctor"},
      {"apply", "--check"},
      {"secret", "list"},
      {"source-path", ".bashrc"},
      {"cat", ".bashrc"},
      {"stats"},
      {"git", "status"},
      {"apply", "--dry-run"},
  };
  for (const std::vector<std::string>& args : commands) {
    // Labels each failure with the command's first one or two words.
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
    const RunResult r = home.kestl(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(home_state(home), before);
    EXPECT_EQ(repo_git(home, {"status", "--porcelain"}).out, "");
  }
}

}  // namespace
}  // namespace kestl::test
