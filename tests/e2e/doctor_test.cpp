/*
 * Runs `kestl doctor` on sandboxes that are each set up in one particular state, and compares the
 * whole report: "Checking environment...", six check lines, a blank line and a closing summary.
 * The exit status must be 0 every time. disk_detail works out the expected Disk figure from the
 * files under the repository after the run, so the expected text can carry a "{disk}" placeholder.
 * three_linked_files gives most cases a committed, linked starting point before they break
 * something.
 */
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "support/repository.hpp"
#include "support/sandbox.hpp"
#include "support/symbols.hpp"

namespace kestl::test {
namespace {

namespace stdfs = std::filesystem;

// The Disk detail for `repo`: the sizes of the regular files below it, links not followed, in
// kestl's size format.
std::string disk_detail(const stdfs::path& repo) {
  // The walk uses the error_code overloads, so a repository that is missing or unreadable ends the
  // loop instead of throwing, and the total stays as far as it got.
  std::uintmax_t total = 0;
  std::error_code ec;
  for (stdfs::recursive_directory_iterator it(repo, ec), end; !ec && it != end; it.increment(ec)) {
    // symlink_status does not follow links, so links count nothing and neither do directories;
    // only regular files add their sizes.
    if (it->symlink_status().type() == stdfs::file_type::regular) {
      total += it->file_size();
    }
  }
  // Below 1024 bytes the size is shown as a whole number of bytes, for example 512 gives "512 B".
  if (total < 1024) {
    return std::to_string(total) + " B";
  }
  char text[32];
  // From 1024*1024 bytes on the unit is MB, otherwise KB, both binary multiples with one decimal.
  // For example 1536 gives "1.5 KB" and 3145728 gives "3.0 MB".
  const bool mb = total >= 1024 * 1024;
  std::snprintf(text, sizeof text, mb ? "%.1f MB" : "%.1f KB",
                static_cast<double>(total) / (mb ? 1024.0 * 1024.0 : 1024.0));
  return text;
}

// A linked repository of three shared files, committed.
void three_linked_files(Sandbox& home) {
  manage(home, {"common/.a", "common/.b", "common/.config/c"});
}

TEST(Doctor, ReportsEachCheckOnItsLineAndAlwaysSucceeds) {
  const std::string fail = k_error + "FAIL";
  struct Case {
    const char* name;
    std::function<void(Sandbox&)> setup;
    // Each case's expected report. The "no repository" case writes "0 B" out in full instead of
    // using the placeholder.
    std::string lines;  // the six check lines; {disk} stands for the Disk detail
    std::string closing;
  };
  // Closing lines count failed checks and issues separately. Three changed sources make one failed
  // Git check with 3 issues. The broken-links case re-points .a at a source that does not exist
  // and .b at the wrong source, which count as 2 broken, and removes .config/c, which counts as
  // missing. A FIFO in place of .a counts as "Not a symlink", and a link to a FIFO counts as
  // broken.
  const Case cases[] = {
      {"no repository", [](Sandbox&) {},
       "Repository   " + fail + "\nConfig       " + fail + "\nGit          " + fail +
           "\nPermissions  OK\nDisk         OK (0 B)\nSymlinks     OK\n",
       k_info + "3 checks failed, 3 issues found\n"},
      {"initialised without git",
       [](Sandbox& home) {
         ASSERT_EQ(home.kestl({"init", "--no-git"}).status, 0);
       },
       "Repository   OK\nConfig       OK\nGit          " + fail +
           "\nPermissions  OK\nDisk         OK ({disk})\nSymlinks     OK\n",
       k_info + "1 check failed, 1 issue found\n"},
      {"three pending changes",
       [](Sandbox& home) {
         three_linked_files(home);
         for (const char* source : {"common/.a", "common/.b", "common/.config/c"}) {
           home.write(home.repo() / source, "changed");
         }
       },
       "Repository   OK\nConfig       OK\nGit          " + fail +
           " (3 pending changes) \u2192 kestl git status\nPermissions  OK\nDisk         OK "
           "({disk})\nSymlinks     OK\n",
       k_info + "1 check failed, 3 issues found\n"},
      {"write-protected repository",
       [](Sandbox& home) {
         three_linked_files(home);
         // Mode 0555 takes write permission off the repository directory, which the Permissions
         // check reports as an access issue.
         ASSERT_EQ(::chmod(home.repo().c_str(), 0555), 0);
       },
       "Repository   OK\nConfig       OK\nGit          OK\nPermissions  " + fail +
           " (1 Repository access issue)\nDisk         OK ({disk})\nSymlinks     OK\n",
       k_info + "1 check failed, 1 issue found\n"},
      {"broken and missing links",
       [](Sandbox& home) {
         three_linked_files(home);
         stdfs::remove(home.path(".a"));
         home.symlink(".a", home.repo() / "common/.gone");
         stdfs::remove(home.path(".b"));
         home.symlink(".b", home.repo() / "common/.a");
         stdfs::remove(home.path(".config/c"));
       },
       "Repository   OK\nConfig       OK\nGit          OK\nPermissions  OK\nDisk         OK "
       "({disk})\nSymlinks     " +
           fail + " (2 Broken symlink, 1 Missing link)\n",
       k_info + "1 check failed, 3 issues found\n"},
      {"FIFO at a HOME path",
       [](Sandbox& home) {
         three_linked_files(home);
         stdfs::remove(home.path(".a"));
         ASSERT_EQ(::mkfifo(home.path(".a").c_str(), 0600), 0);
         ASSERT_EQ(::mkfifo(home.path("fifo").c_str(), 0600), 0);
         stdfs::remove(home.path(".b"));
         home.symlink(".b", home.path("fifo"));
       },
       "Repository   OK\nConfig       OK\nGit          OK\nPermissions  OK\nDisk         OK "
       "({disk})\nSymlinks     " +
           fail + " (1 Broken symlink, 1 Not a symlink)\n",
       k_info + "1 check failed, 2 issues found\n"},
      {"unreadable profile store",
       [](Sandbox& home) {
         ASSERT_EQ(home.kestl({"init", "--no-git"}).status, 0);
         // An unparsable profiles file fails both the Permissions and the Symlinks checks with the
         // same cause. Git fails as well, because init ran with --no-git.
         home.write(home.repo() / ".kestl/profiles.json", "{");
       },
       "Repository   OK\nConfig       OK\nGit          " + fail + "\nPermissions  " + fail +
           " (Failed to parse profiles file)\nDisk         OK ({disk})\nSymlinks     " + fail +
           " (Failed to parse profiles file)\n",
       k_info + "3 checks failed, 3 issues found\n"},
      {"all passing", three_linked_files,
       "Repository   OK\nConfig       OK\nGit          OK\nPermissions  OK\nDisk         OK "
       "({disk})\nSymlinks     OK\n",
       k_ok + "All checks passed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox home;
    c.setup(home);
    const RunResult r = home.kestl({"doctor"});
    std::string lines = c.lines;
    // Only the first "{disk}" is replaced; 6 is its length, and each case holds at most one.
    if (const auto at = lines.find("{disk}"); at != std::string::npos) {
      lines.replace(at, 6, disk_detail(home.repo()));
    }
    // Failed checks are reported in the text only; the command still exits with 0.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Checking environment...\n\n" + lines + "\n" + c.closing);
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
}  // namespace kestl::test
