/*
 * Tests the repository scan by building trees in temporary directories, scanning them, and
 * comparing each reported file, written as "profile rel source" with the source made relative to
 * the root, against expected lines. scan_lines runs either scan_repository overload and checks
 * that every source is absolute. expect_placements turns a table of Placement rows into files and
 * checks that exactly the rows with a profile are reported. Tests that rely on permission bits
 * skip themselves when run as root, because root reads files regardless of those bits.
 */
#include "repo/scan.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace kestl::repo {
namespace {

namespace stdfs = std::filesystem;
using test::TempDir;
using test::write_file;

// One reported file as "profile rel source", the source relative to `root`.
std::string describe(const ManagedFile& file, const stdfs::path& root) {
  // lexically_relative works on the spelling alone and never touches the disk: source
  // "/tmp/r/common/.bashrc" with root "/tmp/r" gives "common/.bashrc". Expected lines therefore
  // match only if the scan's sources begin with the root exactly as it was passed in.
  return file.profile + " " + file.rel + " " +
         stdfs::path(file.source).lexically_relative(root).string();
}

// The scan of `root` described file by file, in the order returned.
std::vector<std::string> scan_lines(const stdfs::path& root,
                                    std::optional<unsigned> workers = std::nullopt) {
  // Without a worker count, the overload that uses one thread per processor runs, so the default
  // path is exercised too.
  Result<std::vector<ManagedFile>> files =
      workers ? scan_repository(root, *workers) : scan_repository(root);
  // EXPECT rather than ASSERT lets the helper still return. On an error, value_or yields an empty
  // list, so the caller's comparison fails as well.
  EXPECT_TRUE(files.has_value());
  std::vector<std::string> lines;
  for (const ManagedFile& file : files.value_or(std::vector<ManagedFile>{})) {
    EXPECT_TRUE(file.source.starts_with('/')) << file.source;
    lines.push_back(describe(file, root));
  }
  return lines;
}

// Membership only, so callers that use it do not depend on the scan's order.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The parent directories are created first because some links sit in directories that no file has
// created yet. The create_directories error is overwritten by the create_symlink one, so only a
// failure to create the link is checked. The ASSERT ends only this helper, not the calling test.
void make_symlink(const stdfs::path& target, const stdfs::path& link) {
  std::error_code ec;
  stdfs::create_directories(link.parent_path(), ec);
  stdfs::create_symlink(target, link, ec);
  ASSERT_FALSE(ec) << link << ": " << ec.message();
}

// A file of the tree and how the scan must report it: nullptr profile for "not reported".
struct Placement {
  const char* path;     // relative to the root
  const char* profile;  // nullptr: not reported
  const char* rel;
};

// Writes every placement's file, scans, and checks that exactly the expected ones are reported.
void expect_placements(const std::vector<Placement>& placements, const std::string& ignore = "") {
  TempDir repo;
  if (!ignore.empty()) {
    write_file(repo.path() / ".kestlignore", ignore);
  }
  for (const Placement& p : placements) {
    write_file(repo.path() / p.path, "x");
  }
  const std::vector<std::string> lines = scan_lines(repo.path());
  std::size_t reported = 0;
  for (const Placement& p : placements) {
    SCOPED_TRACE(p.path);
    if (p.profile != nullptr) {
      ++reported;
      // The path column equals p.path because describe makes sources relative to this same root.
      EXPECT_TRUE(contains(lines, std::string(p.profile) + " " + p.rel + " " + p.path));
    } else {
      // An unreported placement is matched by its source alone, so it must not appear under any
      // profile or rel.
      EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.ends_with(std::string(" ") + p.path);
      }));
    }
  }
  // Counting closes the gap the per-row checks leave: nothing outside the table may be reported,
  // such as the .kestlignore written above.
  EXPECT_EQ(lines.size(), reported);
}

// Files under common/ get profile "common" and files under profiles/<name>/ get profile <name>,
// each with that prefix removed from rel. Any other file below the root gets profile "default"
// with its whole path as rel. A loose .gitignore is not reported even when nested
// (".config/.gitignore"), though one inside common/ or a profile is. Files directly in profiles/
// belong to no profile.
TEST(ScanRepository, ReportsStoredFilesByStorage) {
  expect_placements({
      {"common/.bashrc", "common", ".bashrc"},
      {"common/.config/git/.gitignore", "common", ".config/git/.gitignore"},
      {"common/.config/app/.kestlignore", "common", ".config/app/.kestlignore"},
      {"profiles/work/.bashrc", "work", ".bashrc"},
      {"profiles/work/.config/.gitignore", "work", ".config/.gitignore"},
      {".vimrc", "default", ".vimrc"},
      {".config/nvim/init.lua", "default", ".config/nvim/init.lua"},
      // Housekeeping-named directories are entered.
      {"common/backup~/notes", "common", "backup~/notes"},
      {"profiles/work/._dir/f", "work", "._dir/f"},
      {".gitignore", nullptr, nullptr},
      {".kestlignore", nullptr, nullptr},
      {"profiles/readme.txt", nullptr, nullptr},
      {"profiles/.gitignore", nullptr, nullptr},
      {".config/.gitignore", nullptr, nullptr},
      {"common/.DS_Store", nullptr, nullptr},
      {"profiles/work/notes.swp", nullptr, nullptr},
      {".kestl/profiles.json", nullptr, nullptr},
      {"common/.kestl/x", nullptr, nullptr},
      {"profiles/work/.kestl/sub/y", nullptr, nullptr},
      {".git/config", nullptr, nullptr},
      {".git/objects/ab/cdef", nullptr, nullptr},
      {"common/.git/HEAD", nullptr, nullptr},
      {".github/workflows/ci.yml", nullptr, nullptr},
      {"profiles/work/.github/x", nullptr, nullptr},
  });
}

// Regular files at the root that merely carry a storage's name are not reported as default files,
// while an ordinary loose file is.
TEST(ScanRepository, LooseRootFilesNamedLikeStoragesAreNotReported) {
  expect_placements({
      {"common", nullptr, nullptr},
      {"profiles", nullptr, nullptr},
      {".github", nullptr, nullptr},
      {"notes", "default", "notes"},
  });
}

// Each case is stored under common/, and its reported flag is also checked against
// reported_in_storage, so the scan and that predicate must agree. The .tmp and .swp suffixes match
// in any letter case but need something before the dot: ".tmp" is reported while "..swp" is not.
// Housekeeping names apply only to files, since "dir~/file" is reported. The temporary-name case
// with a suffix one character shorter is reported.
TEST(ScanRepository, SkipsHousekeepingNames) {
  struct Case {
    std::string name;
    bool reported;
  };
  const std::vector<Case> cases = {
      {".gitkeep", false},
      {"Thumbs.db", false},
      {"thumbs.db", true},
      {"._x", false},
      {"._", false},
      {"x~", false},
      {"~", false},
      {"a.tmp", false},
      {"a.TMP", false},
      {"b.Swp", false},
      {"..swp", false},
      {"\xc3\xa9.swp", false},
      {".tmp", true},
      {".swp", true},
      {"a.tmpx", true},
      {"a.tmp.txt", true},
      {"tmp", true},
      {"x.", true},
      {"\xff~", false},
      {"\xff.tmp", true},
      {"._\xff", true},
      {"\xff.SWP", true},
      // Passed over wherever they lie, and what is below them with them.
      {".git/x", false},
      {"a/.github/b", false},
      {"a/.kestl", false},
      {".kestl-move-Ab12Cd/copy", false},
      {".kestl-write-Ab12Cd", false},
      {".kestl-write-Ab12C", true},
      {"dir~/file", true},
      {".gitignore", true},
      {"a/.kestlignore", true},
  };
  // Every case goes into one tree, so a single scan answers them all. Names containing a slash
  // create nested directories.
  TempDir repo;
  for (const Case& c : cases) {
    write_file(repo.path() / "common" / c.name, "x");
  }
  const std::vector<std::string> lines = scan_lines(repo.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(contains(lines, "common " + c.name + " common/" + c.name), c.reported);
    // What add and mv ask before storing a file agrees with the scan.
    EXPECT_EQ(reported_in_storage(c.name), c.reported);
  }
}

// Rel is compared component by component. "a/b" comes before "a-b" and "a.b" because its first
// component "a" is a prefix of both. As whole strings it would come last, since '/' (0x2F) sorts
// after '-' (0x2D) and '.' (0x2E). Profiles compare bytewise, so "Work" precedes "common", and "w"
// < "work" < "work2". profiles/common and profiles/default merge into the profiles "common" and
// "default", and within each the source decides.
TEST(ScanRepository, SortsByRelThenProfileThenSource) {
  TempDir repo;
  for (const char* path :
       {"common/a.b", "common/a-b", "profiles/work2/a/b", "profiles/work/a/b", "profiles/w/a/b",
        "profiles/Work/a/b", "profiles/default/a/b", "a/b", "profiles/common/a/b", "common/a/b"}) {
    write_file(repo.path() / path, "x");
  }
  const std::vector<std::string> expected = {
      "Work a/b profiles/Work/a/b",
      "common a/b common/a/b",
      "common a/b profiles/common/a/b",
      "default a/b a/b",
      "default a/b profiles/default/a/b",
      "w a/b profiles/w/a/b",
      "work a/b profiles/work/a/b",
      "work2 a/b profiles/work2/a/b",
      "common a-b common/a-b",
      "common a.b common/a.b",
  };
  EXPECT_EQ(scan_lines(repo.path()), expected);
}

TEST(ScanRepository, OrdersTheSameRelAndProfileBySource) {
  // Enough ties that the order cannot come out right by the accident of discovery order.
  TempDir repo;
  // The 40 names, sorted as plain strings ("f1", "f10", "f11", …), give the expected rel order
  // because each rel is a single component.
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    names.push_back("f" + std::to_string(i));
    for (const char* dir : {"common", "profiles/common", ".", "profiles/default"}) {
      write_file(repo.path() / dir / names.back(), "x");
    }
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected;
  for (const std::string& n : names) {
    expected.insert(expected.end(),
                    {"common " + n + " common/" + n, "common " + n + " profiles/common/" + n,
                     "default " + n + " " + n, "default " + n + " profiles/default/" + n});
  }
  EXPECT_EQ(scan_lines(repo.path()), expected);
}

TEST(ScanRepository, AppliesKestlignoreAgainstRepositoryPaths) {
  // A byte-order mark, CRLF line ends, a comment and a malformed line that must not stop the
  // lines after it.
  const std::string ignore =
      "\xEF\xBB\xBF*.log\r\n# comment\r\ncommon/.cache/\r\n[oops\r\n!common/.cache/keep\r\n"
      "build/\r\n";
  expect_placements(
      {
          {"common/app.log", nullptr, nullptr},
          {"profiles/work/x.log", nullptr, nullptr},
          {"common/.cache/a", nullptr, nullptr},
          {"common/.cache/sub/b", nullptr, nullptr},
          {"common/.cache/sub/keep", nullptr, nullptr},
          // Re-included below an ignored directory, which is therefore still entered.
          {"common/.cache/keep", "common", ".cache/keep"},
          {"profiles/work/.cache/x", "work", ".cache/x"},
          {"common/build/out", nullptr, nullptr},
          {"profiles/work/build/deep/out", nullptr, nullptr},
          {"common/[oops", "common", "[oops"},
          {"common/app.log.txt", "common", "app.log.txt"},
      },
      ignore);
}

// The leading slash anchors the pattern to the root, so it hides only work's .config/app and
// everything below it. The sibling .config/other and common's copy are still reported.
TEST(ScanRepository, IgnoredDirectoryWithoutReincludesHidesEverythingBelow) {
  expect_placements(
      {
          {"profiles/work/.config/app/a", nullptr, nullptr},
          {"profiles/work/.config/app/sub/b.conf", nullptr, nullptr},
          {"profiles/work/.config/other", "work", ".config/other"},
          {"common/.config/app/a", "common", ".config/app/a"},
      },
      "/profiles/work/.config/app\n");
}

TEST(ScanRepository, UnreadableKestlignoreIsIgnored) {
  struct Case {
    const char* name;
    void (*make)(const stdfs::path& file);
    bool needs_permissions;
  };
  // Each case leaves a .kestlignore that cannot be read as a file. The scan must then behave as if
  // there were none, so app.log is reported even though the unreadable file's contents would
  // ignore it. The lambdas capture nothing, so they convert to the plain function pointer.
  const Case cases[] = {
      {"directory", [](const stdfs::path& f) { stdfs::create_directory(f); }, false},
      {"fifo", [](const stdfs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, false},
      {"dangling link", [](const stdfs::path& f) { make_symlink("missing", f); }, false},
      {"no permission",
       [](const stdfs::path& f) {
         write_file(f, "*.log\n");
         stdfs::permissions(f, stdfs::perms::none);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_permissions && ::geteuid() == 0) {
      continue;  // root reads the file anyway
    }
    TempDir repo;
    write_file(repo.path() / "common/app.log", "x");
    c.make(repo.path() / ".kestlignore");
    EXPECT_EQ(scan_lines(repo.path()), std::vector<std::string>{"common app.log common/app.log"});
  }
}

// No link is reported or entered. Following "loop", "up" or "self" would revisit the tree, and
// "profiles/linked" would add a profile. "work f" comes first because rel "f" sorts before "real".
TEST(ScanRepository, NeverReportsOrFollowsSymbolicLinks) {
  TempDir dir;
  const stdfs::path repo = dir.path() / "repo";
  write_file(dir.path() / "outside/secret", "x");
  write_file(repo / "common/real", "x");
  write_file(repo / "profiles/work/f", "x");
  make_symlink(dir.path() / "outside/secret", repo / "common/link");
  make_symlink(dir.path() / "outside", repo / "common/dirlink");
  make_symlink(".", repo / "common/loop");
  make_symlink("..", repo / "profiles/work/up");
  make_symlink(repo, repo / "self");
  make_symlink(dir.path() / "outside", repo / "profiles/linked");
  const std::vector<std::string> expected = {"work f profiles/work/f", "common real common/real"};
  EXPECT_EQ(scan_lines(repo), expected);
}

// Only the root may be a link, and it is followed. Sources keep the link's spelling, since
// describe relativises them against the link path.
TEST(ScanRepository, FollowsARootThatIsALink) {
  TempDir dir;
  write_file(dir.path() / "repo/common/.bashrc", "x");
  make_symlink(dir.path() / "repo", dir.path() / "link");
  EXPECT_EQ(scan_lines(dir.path() / "link"),
            std::vector<std::string>{"common .bashrc common/.bashrc"});
}

// A missing path, a regular file and an unreadable directory each give an empty list. scan_lines
// also checks that no error is returned.
TEST(ScanRepository, RootThatCannotBeWalkedGivesNothing) {
  TempDir dir;
  write_file(dir.path() / "file", "x");
  write_file(dir.path() / "locked/common/x", "x");
  stdfs::permissions(dir.path() / "locked", stdfs::perms::none);
  for (const char* name : {"missing", "file", "locked"}) {
    SCOPED_TRACE(name);
    if (std::string(name) == "locked" && ::geteuid() == 0) {
      continue;  // root reads it anyway
    }
    EXPECT_TRUE(scan_lines(dir.path() / name).empty());
  }
  stdfs::permissions(dir.path() / "locked", stdfs::perms::owner_all);
}

// Only the unreadable subdirectory is skipped; its readable sibling is still reported.
TEST(ScanRepository, SkipsUnreadableDirectories) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root reads every directory";
  }
  TempDir repo;
  write_file(repo.path() / "common/secret/key", "x");
  write_file(repo.path() / "common/open", "x");
  stdfs::permissions(repo.path() / "common/secret", stdfs::perms::none);
  EXPECT_EQ(scan_lines(repo.path()), std::vector<std::string>{"common open common/open"});
  stdfs::permissions(repo.path() / "common/secret", stdfs::perms::owner_all);
}

TEST(ScanRepository, KeepsNamesThatAreNotUtf8AsBytes) {
  TempDir repo;
  write_file(repo.path() / "common/\xff\xfe.conf", "x");
  write_file(repo.path() / "profiles/\xe9t\xe9/d\xe9j\xe0/x", "x");
  // The rel starting with 'd' sorts before the one starting with byte 0xff, so bytes compare as
  // unsigned.
  const std::vector<std::string> expected = {
      "\xe9t\xe9 d\xe9j\xe0/x profiles/\xe9t\xe9/d\xe9j\xe0/x",
      "common \xff\xfe.conf common/\xff\xfe.conf",
  };
  EXPECT_EQ(scan_lines(repo.path()), expected);
}

// The wide part holds 4 storages × 6 × 4 × 5 = 480 files, and the chain of 40 nested "n"
// directories adds 40 more, so count is 520. Every worker count, including more workers than
// directories and the default, must give the single-worker list element by element, order
// included.
TEST(ScanRepository, AnyNumberOfWorkersFindsTheSameFiles) {
  TempDir repo;
  std::size_t count = 0;
  for (const char* storage : {"common", "profiles/work", "profiles/laptop", "."}) {
    for (int app = 0; app < 6; ++app) {
      for (int sub = 0; sub < 4; ++sub) {
        for (int file = 0; file < 5; ++file) {
          write_file(repo.path() / storage / ".config" / ("app" + std::to_string(app)) /
                         ("d" + std::to_string(sub)) / ("f" + std::to_string(file)),
                     "x");
          ++count;
        }
      }
    }
  }
  stdfs::path deep = repo.path() / "common";
  for (int depth = 0; depth < 40; ++depth) {
    deep /= "n";
    write_file(deep / "leaf", "x");
    ++count;
  }
  const std::vector<std::string> one = scan_lines(repo.path(), 1);
  EXPECT_EQ(one.size(), count);
  for (unsigned workers : {2u, 3u, 8u, 64u}) {
    SCOPED_TRACE(workers);
    EXPECT_EQ(scan_lines(repo.path(), workers), one);
  }
  EXPECT_EQ(scan_lines(repo.path()), one);
}

}  // namespace
}  // namespace kestl::repo
