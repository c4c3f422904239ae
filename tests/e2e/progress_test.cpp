#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/repository.hpp"
#include "support/sandbox.hpp"

// The progress line on standard error: shown on a terminal while many files are worked on, never
// on a pipe, with --quiet or on a dumb terminal, and gone before the command's own output. The
// delay is set to nothing, so that small trees show it too.

namespace kestl::test {
namespace {

constexpr int k_files = 40;

// What a terminal shows for `bytes`: a CR returns to the start of the line, ESC "[K" clears the
// rest of it, and everything else (colour sequences included) is written where the cursor is.
std::string rendered(const std::string& bytes) {
  std::string screen;
  std::string line;
  std::size_t column = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes.compare(i, 3, "\x1b[K") == 0) {
      line.resize(column);
      i += 2;
    } else if (bytes[i] == '\r') {
      column = 0;
    } else if (bytes[i] == '\n') {
      screen += line + '\n';
      line.clear();
      column = 0;
    } else {
      if (column < line.size()) {
        line[column] = bytes[i];
      } else {
        line += bytes[i];
      }
      ++column;
    }
  }
  return screen + line;
}

// Whether `bytes` holds a drawn progress line of `action`: "{action} {done}/{total} {path}".
bool shows_progress(const std::string& bytes, const std::string& action, int total) {
  const std::regex drawn("\r" + action + " [0-9]+/" + std::to_string(total) + " \\.config/app/f");
  return std::regex_search(bytes, drawn);
}

std::vector<std::string> app_files() {
  std::vector<std::string> files;
  for (int i = 0; i < k_files; ++i) {
    files.push_back(".config/app/f" + std::to_string(10 + i));
  }
  return files;
}

class ProgressTest : public ::testing::Test {
 protected:
  ProgressTest() {
    home_.set_env("KESTL_PROGRESS_DELAY", "0");
    EXPECT_EQ(home_.kestl({"init"}).status, 0);
    for (const std::string& file : app_files()) {
      home_.write(file, file);
    }
  }

  Sandbox home_;
};

TEST_F(ProgressTest, LongWorkShowsItOnATerminalAndLeavesOnlyTheOutput) {
  struct Step {
    std::vector<std::string> args;
    std::string action;  // empty: the command shows no progress line
  };
  const std::vector<Step> steps = {
      {{"add", ".config/app"}, "Adding"},
      {{"status"}, "Checking"},
      {{"apply", "--check"}, "Checking"},
      {{"unlink", "--all", "--force"}, "Unlinking"},
      {{"apply"}, "Linking"},
      {{"group", "create", "g", "--files", ".config/app"}, ""},
      {{"group", "unlink", "g"}, "Unlinking"},
      {{"group", "apply", "g"}, "Linking"},
      {{"profile", "create", "work"}, ""},
      {{"profile", "mv", "no-profile", "--to", "work"}, "Moving"},
      {{"profile", "set", "work"}, "Linking"},
      {{"restore", "--all", "--force"}, "Restoring"},
  };
  for (const Step& step : steps) {
    const std::string shown = testing::PrintToString(step.args);
    const RunResult r = home_.kestl(step.args, {.tty = true});
    ASSERT_EQ(r.status, 0) << shown << "\n" << r.out;
    if (!step.action.empty()) {
      EXPECT_TRUE(shows_progress(r.out, step.action, k_files)) << shown << "\n" << r.out;
    }
    // Whatever was drawn is gone: the screen holds the command's output and nothing else.
    const std::string screen = rendered(r.out);
    EXPECT_EQ(screen.find("/" + std::to_string(k_files) + " .config"), std::string::npos)
        << shown << "\n"
        << screen;
  }
  for (const std::string& file : app_files()) {
    EXPECT_EQ(home_.read(file), file);
    EXPECT_FALSE(home_.is_symlink(file)) << file;
  }
}

TEST_F(ProgressTest, NeverOnAPipeWithQuietOrOnADumbTerminal) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool tty;
    const char* term;
  };
  const Case cases[] = {
      {"pipes", {"add", ".config/app"}, false, nullptr},
      {"--quiet", {"add", "--quiet", ".config/app"}, true, nullptr},
      {"TERM=dumb", {"add", ".config/app"}, true, "dumb"},
  };
  for (const Case& c : cases) {
    Sandbox home;
    home.set_env("KESTL_PROGRESS_DELAY", "0");
    if (c.term != nullptr) {
      home.set_env("TERM", c.term);
    }
    ASSERT_EQ(home.kestl({"init"}).status, 0);
    for (const std::string& file : app_files()) {
      home.write(file, file);
    }
    const RunResult r = home.kestl(c.args, {.tty = c.tty});
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find("\x1b[K"), std::string::npos) << c.name << "\n" << r.out;
    EXPECT_FALSE(shows_progress(r.out + r.err, "Adding", k_files)) << c.name;
    EXPECT_TRUE(home.is_symlink(app_files().front())) << c.name;
  }
}

TEST_F(ProgressTest, AWarningInTheMiddleOfTheWorkGetsALineOfItsOwn) {
  ASSERT_EQ(home_.kestl({"add", ".config/app"}).status, 0);
  const std::string replaced = app_files()[k_files / 2];
  ASSERT_EQ(home_.run({"rm", home_.path(replaced).string()}).status, 0);
  home_.write(replaced, "a file of the user's own");
  const RunResult r = home_.kestl({"unlink", "--all", "--force"}, {.tty = true});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(shows_progress(r.out, "Unlinking", k_files)) << r.out;
  // The progress line drawn before the warning was erased first, not written over.
  EXPECT_NE(r.out.find("\r\x1b[K\x1b[33m"), std::string::npos) << r.out;
  const std::string screen = rendered(r.out);
  EXPECT_NE(screen.find("\n" + std::string("\x1b[33m")), std::string::npos) << screen;
  EXPECT_NE(screen.find(replaced + " is not a symlink\n"), std::string::npos) << screen;
  EXPECT_EQ(home_.read(replaced), "a file of the user's own");
}

}  // namespace
}  // namespace kestl::test
