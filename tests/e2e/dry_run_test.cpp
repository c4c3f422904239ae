#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/repository.hpp"
#include "support/sandbox.hpp"

// A dry run says what the real run does: every changing command runs on two copies of one
// state, once with --dry-run and once for real, and both print the same rows and summary.
namespace kestl::test {
namespace {

namespace stdfs = std::filesystem;

// The managed files every case starts from, linked, and what each case then changes.
const std::vector<std::string> k_files = {"common/.bashrc", "common/.config/app/a",
                                          "common/.config/app/b", "common/.profile",
                                          "profiles/work/.gitconfig"};

void disturb_home(Sandbox& home) {
  // A link replaced by the user's own file, a link that leads elsewhere, a link gone.
  stdfs::remove(home.path(".profile"));
  home.write(".profile", "mine");
  stdfs::remove(home.path(".config/app/a"));
  home.symlink(".config/app/a", home.root() / "elsewhere");
  stdfs::remove(home.path(".config/app/b"));
  home.write(".vimrc", "not managed yet");
  home.write(".config/new/x", "not managed yet");
}

// Output as both runs must print it: without the dry run's marks, each "Would ..." label read
// as the done one, symbols, padding and blank lines left out.
std::string comparable(std::string text) {
  static const std::vector<std::pair<std::regex, std::string>> k_readings = {
      {std::regex(R"(\[dry-run\] | \(dry run\))"), ""},
      {std::regex("Would clean: (\\d+) empty directories would be removed"),
       "Cleaned: $1 empty directories removed"},
      {std::regex(R"(Would migrate: (\d+) file\(s\) would be moved)"),
       "Migrated: $1 file(s) migrated"},
      {std::regex("Would create"), "Created"},
      {std::regex("Would update"), "Updated"},
      {std::regex("Would unlink"), "Unlinked"},
      {std::regex("Would restore"), "Restored"},
      {std::regex("Would add"), "Added"},
      {std::regex("Would move"), "Moved"},
      {std::regex("Would remove"), "Removed"},
      {std::regex("Would migrate"), "Migrated"},
      {std::regex("Would link"), "Linked"},
      {std::regex("(\u2714|\u26A0|\u2139|\u2716) "), ""},
      {std::regex(" +"), " "},
  };
  for (const auto& [pattern, reading] : k_readings) {
    text = std::regex_replace(text, pattern, reading);
  }
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && line.back() == ' ') {
      line.pop_back();
    }
    if (!line.empty()) {
      kept += line + "\n";
    }
  }
  return kept;
}

struct Case {
  const char* name;
  std::function<void(Sandbox&)> prepare;
  std::vector<std::string> args;
};

void nothing(Sandbox& /*home*/) {}

// Every kind of member a group command meets: up to date, led elsewhere, missing, the user's own
// file, and one the repository does not hold.
void add_group(Sandbox& home) {
  home.write(home.repo() / ".kestl/groups.json",
             R"({"groups": {"dev": [".bashrc", ".config/app/a", ".config/app/b", ".profile",
                                    ".vimrc"]}})");
}

TEST(DryRun, PrintsWhatTheRealRunDoesAndChangesNothing) {
  const Case cases[] = {
      {"apply", nothing, {"apply"}},
      {"apply --force", nothing, {"apply", "--force"}},
      {"apply after a profile change",
       [](Sandbox& home) {
         home.write(home.repo() / ".kestl/profiles.json", home_and_work_store("\"work\""));
       },
       {"apply", "--verbose"}},
      {"restore of a file replaced in HOME", nothing, {"restore", ".profile", ".bashrc"}},
      {"restore", nothing, {"restore", ".bashrc", ".config/app"}},
      {"unlink", nothing, {"unlink", "--all", "--force"}},
      {"del", nothing, {"del", ".config/app", "--force"}},
      {"del of a file whose stored copy is gone",
       [](Sandbox& home) { stdfs::remove(home.repo() / "common/.bashrc"); },
       {"del", ".bashrc"}},
      {"add", nothing, {"add", ".vimrc", ".config/new"}},
      {"add into a profile", nothing, {"add", ".vimrc", "--profile", "work"}},
      {"add of a file stored already",
       [](Sandbox& home) { home.write(home.repo() / "common/.vimrc", "stored"); },
       {"add", ".vimrc"}},
      {"add --force over a stored copy",
       [](Sandbox& home) { home.write(home.repo() / "common/.vimrc", "stored"); },
       {"add", ".vimrc", "--force"}},
      {"add --nolink of a linked file", nothing, {"add", ".bashrc", "--nolink"}},
      {"mv", nothing, {"mv", ".bashrc", ".bashrc_old"}},
      {"clean", [](Sandbox& home) { home.mkdir(home.repo() / "common/empty/inner"); }, {"clean"}},
      {"profile migrate",
       [](Sandbox& home) { home.write(home.repo() / ".zshrc", "old layout"); },
       {"profile", "migrate"}},
      {"group apply", add_group, {"group", "apply", "dev"}},
      {"group unlink", add_group, {"group", "unlink", "dev"}},
      {"profile add", nothing, {"profile", "add", "no-profile", "-f", ".bashrc", "--to", "work"}},
      {"profile mv", nothing, {"profile", "mv", "work", "--to", "home"}},
      // The relink that follows sees the copies and moves the run plans: a copy into the active
      // profile updates links, a move out of the shared storage removes them.
      {"profile add into the active profile",
       [](Sandbox& home) {
         home.write(home.repo() / ".kestl/profiles.json", home_and_work_store("\"work\""));
       },
       {"profile", "add", "no-profile", "-f", ".bashrc", "-f", ".config/app", "--to", "work"}},
      {"profile mv out of the shared storage",
       nothing,
       {"profile", "mv", "no-profile", "-f", ".bashrc", "-f", ".config/app", "--to", "home"}},
      {"list --import, one path named twice",
       [](Sandbox& home) {
         home.write("files.json", R"({"version": 1, "files": [".bashrc", ".config/app/a",
                    ".config/app/b", ".profile", ".vimrc", ".config/app/b"]})");
       },
       {"list", "--import", "~/files.json"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox dry;
    Sandbox real;
    for (Sandbox* home : {&dry, &real}) {
      home->set_env("NO_COLOR", "1");
      trash_in_sandbox(*home);
      manage(*home, k_files, {.profiles = home_and_work_store()});
      disturb_home(*home);
      c.prepare(*home);
    }
    const std::set<std::string> before = home_state(dry);
    const std::string commits = commit_count(dry);

    std::vector<std::string> dry_args = c.args;
    dry_args.emplace_back("--dry-run");
    const RunResult planned = dry.kestl(dry_args);
    const RunResult done = real.kestl(c.args);

    EXPECT_EQ(planned.status, done.status) << planned.err << done.err;
    EXPECT_EQ(comparable(planned.out), comparable(done.out)) << planned.out << "\n" << done.out;
    EXPECT_EQ(comparable(planned.err), comparable(done.err));
    EXPECT_EQ(home_state(dry), before);
    EXPECT_EQ(commit_count(dry), commits);
  }
}

}  // namespace
}  // namespace kestl::test
