/*
 * Tests decide_colour against a throwaway HOME. Configuration can set NO_COLOR=1 for the process
 * and its children, an existing NO_COLOR is left alone, and a broken or true setting changes
 * nothing.
 */
#include "cli/startup.hpp"

#include <stdlib.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "util/env.hpp"
#include "util/process.hpp"

namespace kestl::cli {
namespace {

// Points HOME at a fresh directory holding the given config.toml, for one test.
class ColourDecision : public testing::Test {
 protected:
  // XDG_CONFIG_HOME is cleared so that the file write_config puts under HOME/.config/kestl is the
  // one read. NO_COLOR is cleared so each test starts with it absent.
  void SetUp() override {
    ::setenv("HOME", home_.path().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("NO_COLOR");
  }
  void write_config(const std::string& text) {
    test::write_file(home_.path() / ".config/kestl/config.toml", text);
  }

  test::TempDir home_;
};

TEST_F(ColourDecision, ConfigurationTurnsColourOffForUsAndOurChildren) {
  write_config("[core]\ncolor = false\n");
  decide_colour();
  EXPECT_EQ(env::get("NO_COLOR"), "1");
  // A child started afterwards sees the value, since decide_colour changes this process's own
  // environment.
  auto child = process::run({.argv = {"printenv", "NO_COLOR"}});
  ASSERT_TRUE(child);
  EXPECT_EQ(child->out, "1\n");
}

TEST_F(ColourDecision, ExistingNoColorWinsAndTheConfigurationIsNotConsulted) {
  write_config("[core]\ncolor = false\n");
  ::setenv("NO_COLOR", "", 1);
  decide_colour();
  // An empty value still counts as set, so it stays empty instead of becoming 1.
  EXPECT_EQ(env::get("NO_COLOR"), "");
}

TEST_F(ColourDecision, ColourStaysOnWhenConfigurationIsBrokenOrSaysTrue) {
  for (const char* text : {"[core]\ncolor = true\n", "[core\n", "[core]\ncolor = 1\n", ""}) {
    SCOPED_TRACE(text);
    ::unsetenv("NO_COLOR");
    write_config(text);
    decide_colour();
    EXPECT_EQ(env::get("NO_COLOR"), std::nullopt);
  }
}

// A value that is not valid UTF-8 is treated as unset, so the configuration is read and overwrites
// it with 1.
TEST_F(ColourDecision, NoColorThatIsNotUtf8CountsAsAbsent) {
  write_config("[core]\ncolor = false\n");
  ::setenv("NO_COLOR", "\xff", 1);
  decide_colour();
  EXPECT_EQ(env::get("NO_COLOR"), "1");
}

}  // namespace
}  // namespace kestl::cli
