#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace kestl::test {
namespace {

TEST(Completions, WritesAScriptForEverySupportedShell) {
  Sandbox home;
  for (const char* shell : {"bash", "zsh", "fish", "elvish", "powershell"}) {
    SCOPED_TRACE(shell);
    const RunResult r = home.kestl({"completions", shell});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("kestl"), std::string::npos);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_FALSE(home.exists(".dotfiles"));  // runs without a repository
}

TEST(Completions, UnsupportedShellIsACommandError) {
  Sandbox home;
  for (const char* shell : {"Bash", "tcsh", ""}) {
    SCOPED_TRACE(shell);
    const RunResult r = home.kestl({"completions", shell});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("Error: Unsupported shell: ") + shell + "\n");
  }
}

}  // namespace
}  // namespace kestl::test
