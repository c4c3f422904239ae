/*
 * End-to-end tests of `kestl info`: the credits text in plain and coloured form, and the licence
 * lookup in two install locations with an error when neither exists.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"
#include "util/fs.hpp"

namespace kestl::test {
namespace {

// With NO_COLOR set, the credits contain no escape byte, have exactly 17 newlines and end in a
// rule of 55 dashes. On a tty without NO_COLOR, only the labels carry escape codes.
TEST(InfoCredits, ReadsLineByLineWithColourOffAndPaintsOnlyTheLabels) {
  Sandbox home;
  home.set_env("NO_COLOR", "1");
  const RunResult plain = home.kestl({"info", "credits"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string rule(55, '-');
  const std::string version = home.kestl({"--version"}).out;  // "kestl X.Y.Z\n"
  // The version is cut from the --version output after the 6-character "kestl " prefix, dropping
  // the final newline: "kestl 1.2.3\n" has size 12, so substr(6, 5) gives "1.2.3".
  const std::string expected_start = "\nKestl - Version " + version.substr(6, version.size() - 7) +
                                     "\n\nCredits:\n  * Authors:\n    - ";
  EXPECT_TRUE(plain.out.starts_with(expected_start)) << plain.out;
  EXPECT_TRUE(plain.out.ends_with("\n" + rule + "\n")) << plain.out;
  EXPECT_EQ(std::count(plain.out.begin(), plain.out.end(), '\n'), 17);
  EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
  // The commit is the build's: eight hexadecimal digits, never a placeholder.
  const std::size_t commit = plain.out.find("\nCommit: ");
  ASSERT_NE(commit, std::string::npos);
  // Offset 9 is the length of "\nCommit: ", and the id runs up to the next newline.
  const std::string id =
      plain.out.substr(commit + 9, plain.out.find('\n', commit + 1) - commit - 9);
  EXPECT_EQ(id.size(), 8u) << id;
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;

  home.unset_env("NO_COLOR");
  // Colour needs both NO_COLOR unset and a terminal, which .tty = true provides.
  const RunResult painted = home.kestl({"info", "credits"}, {.tty = true});
  EXPECT_NE(painted.out.find("\x1b[1m\x1b[35mKestl\x1b[0m\x1b[0m - \x1b[1mVersion\x1b[0m "),
            std::string::npos)
      << painted.out;
  EXPECT_NE(painted.out.find("\x1b[36mLast update\x1b[0m: "), std::string::npos) << painted.out;
}

TEST(InfoLicense, ShowsTheInstalledLicenceOrSaysWhereToReadIt) {
  Sandbox home;
  const RunResult r = home.kestl({"info", "license"});
  // The locations are checked in order. The first one that exists must be printed byte for byte,
  // and the test stops there.
  for (const char* installed :
       {"/usr/share/licenses/kestl/LICENSE", "/usr/local/share/licenses/kestl/LICENSE"}) {
    if (fs::exists(std::filesystem::path(installed))) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, fs::read_file(installed).value_or("")) << installed;
      return;
    }
  }
  // Reached only when neither installed licence exists.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: License file not found.\nSee: https://kestl.dev/kestl/license/\n");
}

}  // namespace
}  // namespace kestl::test
