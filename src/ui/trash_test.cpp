/*
 * Tests move_to_trash inside a sandbox. The fixture points HOME and XDG_DATA_HOME at throwaway
 * directories and limits PATH to an empty bin/, so the fallback mover runs unless a test writes a
 * fake gio there or restores the system PATH. The helpers read back the results: entries lists a
 * directory, kind classifies a path without following links, and record_of parses the four-line
 * record in info/. The gio tests check the arguments and standard streams gio receives, and
 * whether a failed run falls back. The real-gio tests run only when gio is installed and compare
 * its results with the fallback's.
 */
#include "ui/trash.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"
#include "support/scoped_env.hpp"
#include "util/env.hpp"
#include "util/fs.hpp"
#include "util/process.hpp"
#include "util/text.hpp"

namespace kestl::ui {
namespace {

namespace stdfs = std::filesystem;
using test::ScopedCwd;
using test::ScopedEnv;

// Local time now, written as trash records write it.
std::string local_now() {
  const time_t now = ::time(nullptr);
  tm local{};
  ::localtime_r(&now, &local);
  std::array<char, 32> text{};
  // strftime returns the count of bytes it wrote, 19 for this format, so the string takes exactly
  // those bytes.
  return std::string(text.data(),
                     ::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &local));
}

// The names in `dir`, sorted; none when it does not exist.
std::vector<std::string> entries(const stdfs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // With an error code, a missing or unreadable directory ends the loop at once instead of
  // throwing, so a trash that was never created reads as empty.
  for (const auto& entry : stdfs::directory_iterator(dir, ec)) {
    names.push_back(entry.path().filename().string());
  }
  // Sorted so tests can compare against fixed lists whatever order the directory yields.
  std::sort(names.begin(), names.end());
  return names;
}

fs::FileKind kind(const stdfs::path& path) {
  const Result<fs::FileKind> k = fs::kind_of(path);
  // Any failure to classify counts as other, so an expectation of missing, regular, directory or
  // symlink fails instead of the helper stopping the test.
  return k ? *k : fs::FileKind::other;
}

// Reads this process's standard input from `file` until the end of the scope.
class ScopedStdin {
 public:
  // The current stdin is duplicated to descriptor 3 or above, close-on-exec, so children never
  // inherit the saved copy and the destructor can put it back.
  explicit ScopedStdin(const stdfs::path& file)
      : saved_(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // If the open failed, fd is -1, dup2 fails and the expectation reports it; the opened
    // descriptor is closed afterwards because descriptor 0 now holds its own copy.
    EXPECT_EQ(::dup2(fd, STDIN_FILENO), STDIN_FILENO) << "cannot read from " << file;
    ::close(fd);
  }
  // Restores the saved stdin before closing the duplicate, so later tests read from what the
  // process started with.
  ~ScopedStdin() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }
  // A copy would close the saved descriptor a second time.
  ScopedStdin(const ScopedStdin&) = delete;
  ScopedStdin& operator=(const ScopedStdin&) = delete;

 private:
  int saved_;
};

// A throwaway HOME and XDG_DATA_HOME, and a PATH holding only bin/, so there is no gio
// unless a test puts one there.
class MoveToTrash : public ::testing::Test {
 protected:
  // The Path= and DeletionDate= values of the record for files/<name> in `trash_dir`.
  std::pair<std::string, std::string> record_of(const std::string& name,
                                                const stdfs::path& trash_dir) const {
    // The record must be exactly a header, a Path= line and a DeletionDate= line; splitting on
    // '\n' leaves the empty fourth element only when the text ends in a single newline after the
    // date.
    const std::string text = box.read(trash_dir / "info" / (name + ".trashinfo"));
    const std::vector<std::string> lines = text::split(text, '\n');
    if (lines.size() != 4 || lines[0] != "[Trash Info]" || lines[1].rfind("Path=", 0) != 0 ||
        lines[2].rfind("DeletionDate=", 0) != 0 || !lines[3].empty()) {
      ADD_FAILURE() << "malformed record for " << name << ":\n" << text;
      // An empty pair lets the caller's comparisons fail as well, on top of ADD_FAILURE, without
      // indexing into nothing.
      return {};
    }
    // 5 and 13 are the lengths of "Path=" and "DeletionDate=".
    return {lines[1].substr(5), lines[2].substr(13)};
  }

  // The real gio, when this machine has one.
  bool real_gio() const {
    // Looks gio up on the PATH the process started with, because the fixture's PATH holds only
    // bin/.
    const ScopedEnv system("PATH", system_path);
    return env::program_on_path("gio");
  }

  test::Sandbox box;
  // Read before path_ replaces PATH: members are initialised in declaration order, so this still
  // sees the real value.
  const std::string system_path = env::get("PATH").value_or("/usr/bin:/bin");
  const stdfs::path src = box.path("src");
  const stdfs::path data = box.root() / "data";
  const stdfs::path trash = data / "Trash";
  const stdfs::path bin = box.root() / "bin";
  // Declared after the paths they use, since members are initialised in declaration order.
  const ScopedEnv home_{"HOME", box.home().string()};
  const ScopedEnv data_home_{"XDG_DATA_HOME", data.string()};
  const ScopedEnv path_{"PATH", bin.string()};
};

TEST_F(MoveToTrash, WithoutGioItemsMoveWholeWithARecordOfWhereTheyWere) {
  // The expected Path= values spell out this prefix unencoded.
  ASSERT_TRUE(std::regex_match(src.string(), std::regex("[A-Za-z0-9/._~-]+"))) << src;
  box.write(src / "file.txt", "text");
  box.write(src / "dir/sub/inner", "inner");
  box.write(src / "file-target", "target");
  box.symlink(src / "link", "file-target");
  // A link whose target does not exist must still be trashed as a link, not refused as missing.
  box.symlink(src / "dangling", "/kestl-nowhere/x");
  box.write(src / "dir-target/kept", "kept");
  box.symlink(src / "dirlink", "dir-target");
  box.write(src / "a b%é.txt", "");
  // Punctuation, a tab and raw bytes in one name, to check that each is escaped in Path= while '~'
  // is kept as it is.
  box.write(src / "q?#&=+;,@:!*'()[]~\t\x01\xFF", "");
  box.mkdir(src / "slashed");

  struct Case {
    std::string name;
    std::string argument;  // as passed, relative to src
    fs::FileKind kind;
    std::string encoded;  // the name in Path=
  };
  // Each case gives the name the item keeps in files/ and the escaped form expected after src/ in
  // Path=. The last case passes two trailing slashes and must still trash the directory under its
  // plain name.
  const Case cases[] = {
      {"file.txt", "file.txt", fs::FileKind::regular, "file.txt"},
      {"dir", "dir", fs::FileKind::directory, "dir"},
      {"link", "link", fs::FileKind::symlink, "link"},
      {"dangling", "dangling", fs::FileKind::symlink, "dangling"},
      {"dirlink", "dirlink", fs::FileKind::symlink, "dirlink"},
      {"a b%é.txt", "a b%é.txt", fs::FileKind::regular, "a%20b%25%C3%A9.txt"},
      {"q?#&=+;,@:!*'()[]~\t\x01\xFF", "q?#&=+;,@:!*'()[]~\t\x01\xFF", fs::FileKind::regular,
       "q%3F%23%26%3D%2B%3B%2C%40%3A%21%2A%27%28%29%5B%5D~%09%01%FF"},
      {"slashed", "slashed//", fs::FileKind::directory, "slashed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared as text with DeletionDate=: this fixed-width format sorts in time order, so before
    // <= date <= after holds when the record was written between the two readings.
    const std::string before = local_now();
    const Result<void> result = move_to_trash(src / c.argument);
    const std::string after = local_now();
    ASSERT_TRUE(result) << result.error().message();
    // The original must be gone, not copied; kind says missing only when lstat finds nothing, so a
    // link left behind would also fail here.
    EXPECT_EQ(kind(src / c.name), fs::FileKind::missing);
    EXPECT_EQ(kind(trash / "files" / c.name), c.kind);
    const auto [original, date] = record_of(c.name, trash);
    // Path= holds the absolute original path with only the name escaped, which is why src itself
    // was first checked to need no escaping.
    EXPECT_EQ(original, src.string() + "/" + c.encoded);
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)"))) << date;
    EXPECT_LE(before, date);
    EXPECT_LE(date, after);
  }
  EXPECT_EQ(box.read(trash / "files/dir/sub/inner"), "inner");
  // Links keep their stored target text, and the objects they point at stay in src.
  EXPECT_EQ(box.link_target(trash / "files/link"), "file-target");
  EXPECT_EQ(box.link_target(trash / "files/dangling"), "/kestl-nowhere/x");
  EXPECT_EQ(box.link_target(trash / "files/dirlink"), "dir-target");
  EXPECT_EQ(box.read(src / "dir-target/kept"), "kept") << "a link's target stays where it is";
  EXPECT_EQ(box.read(src / "file-target"), "target");
  // Exactly one record per case.
  EXPECT_EQ(entries(trash / "info").size(), std::size(cases));
}

TEST_F(MoveToTrash, WithoutGioCollidingNamesTakeCountersAndReplaceNothing) {
  // Three files with one name from different directories: the first keeps f.txt, and later ones
  // get .2 and .3 appended after the whole name, not before the extension.
  for (const std::string dir : {"a", "b", "c"}) {
    box.write(src / dir / "f.txt", dir);
    ASSERT_TRUE(move_to_trash(src / dir / "f.txt"));
  }
  // Left behind by something else: an item without a record and a record without an item.
  box.write(trash / "files/g", "old item");
  box.write(trash / "info/h.trashinfo", "old record");
  // The new g must not take files/g even though it has no record, and h must not take h.trashinfo
  // even though it has no item. A name counts as free only when neither the item nor its record
  // exists.
  box.write(src / "g", "new g");
  box.write(src / "h", "new h");
  ASSERT_TRUE(move_to_trash(src / "g"));
  ASSERT_TRUE(move_to_trash(src / "h"));

  EXPECT_EQ(entries(trash / "files"),
            (std::vector<std::string>{"f.txt", "f.txt.2", "f.txt.3", "g", "g.2", "h.2"}));
  // Byte order puts "h.2.trashinfo" before "h.trashinfo", because '2' sorts before 't'.
  EXPECT_EQ(entries(trash / "info"),
            (std::vector<std::string>{"f.txt.2.trashinfo", "f.txt.3.trashinfo", "f.txt.trashinfo",
                                      "g.2.trashinfo", "h.2.trashinfo", "h.trashinfo"}));
  struct Case {
    std::string name;
    std::string content;
    std::string original;
  };
  const Case cases[] = {
      {"f.txt", "a", "a/f.txt"}, {"f.txt.2", "b", "b/f.txt"}, {"f.txt.3", "c", "c/f.txt"},
      {"g.2", "new g", "g"},     {"h.2", "new h", "h"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(box.read(trash / "files" / c.name), c.content);
    EXPECT_EQ(record_of(c.name, trash).first, (src / c.original).string());
  }
  // The leftovers are untouched: a taken name is skipped, never replaced.
  EXPECT_EQ(box.read(trash / "files/g"), "old item");
  EXPECT_EQ(box.read(trash / "info/h.trashinfo"), "old record");
}

TEST_F(MoveToTrash, WithoutGioALongNameIsShortenedToFitTheRecordsName) {
  // The 250-byte name fits as a file name, but adding ".trashinfo" (10 bytes) would reach 260,
  // past 255, so the trashed name has to be cut.
  std::string long_name;
  std::string encoded;
  for (int i = 0; i < 125; ++i) {  // 250 bytes
    long_name += "é";
    encoded += "%C3%A9";
  }
  for (const std::string dir : {"x", "y"}) {
    box.write(src / dir / long_name, dir);
    const Result<void> result = move_to_trash(src / dir / long_name);
    ASSERT_TRUE(result) << result.error().message();
  }
  const std::vector<std::string> names = entries(trash / "files");
  ASSERT_EQ(names.size(), 2u);
  const std::string& first = names[0];
  // Both items share the same cut stem, and the collision counter goes after it.
  EXPECT_EQ(names[1], first + ".2");
  // The cut must fall between characters, keep the start of the name, and keep at least 200 bytes
  // rather than shrinking far below the limit.
  EXPECT_TRUE(text::is_valid_utf8(first)) << "cut inside a character";
  EXPECT_EQ(long_name.rfind(first, 0), 0u);
  EXPECT_GE(first.size(), 200u);
  EXPECT_EQ(box.read(trash / "files" / first), "x");
  // Path= still records the full original name, so shortening the item name loses nothing.
  EXPECT_EQ(record_of(first, trash).first, src.string() + "/x/" + encoded);
  EXPECT_EQ(record_of(first + ".2", trash).first, src.string() + "/y/" + encoded);
  // Every record name, counter and suffix included, must fit the 255-byte limit; with ".2" that
  // leaves at most 243 bytes for the stem.
  for (const auto& info : entries(trash / "info")) {
    EXPECT_LE(info.size(), 255u);
  }
}

TEST_F(MoveToTrash, WithoutGioAFailureLeavesTheItemInPlaceAndNoRecord) {
  box.write(src / "kept", "kept");
  // Creating data gives the "trash's own parent" case an existing directory to refuse.
  box.mkdir(data);
  struct Case {
    const char* name;
    stdfs::path path;
    std::string shown;  // the path in the message
    std::string cause;
  };
  // Each case must fail before anything moves: a missing item, an empty path, the root, a path
  // ending in "..", and the directory that holds the trash.
  const Case cases[] = {
      {"missing", src / "missing", (src / "missing").string(), "No such file or directory"},
      {"empty path", "", "", "Invalid argument"},
      {"root", "/", "/", "Invalid argument"},
      {"parent component", src / "kept/..", (src / "kept/..").string(), "Invalid argument"},
      {"the trash's own parent", data, data.string(), "Invalid argument"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<void> result = move_to_trash(c.path);
    ASSERT_FALSE(result);
    // The message shows the path as it was given, and the single cause is the bare reason text.
    EXPECT_EQ(result.error().message(), "Failed to move " + c.shown + " to the trash");
    EXPECT_EQ(result.error().causes(), std::vector<std::string>{c.cause});
    EXPECT_TRUE(entries(trash / "info").empty());
    EXPECT_TRUE(entries(trash / "files").empty());
  }
  EXPECT_EQ(box.read(src / "kept"), "kept");
  // Trashing data must not have moved it, along with the trash inside it.
  EXPECT_TRUE(box.exists(data));

  box.write(box.root() / "not-a-dir", "");
  // A regular file as XDG_DATA_HOME makes the trash impossible to create. The first of the two
  // causes names the trash path, and the item stays where it is.
  const ScopedEnv unusable("XDG_DATA_HOME", (box.root() / "not-a-dir").string());
  const Result<void> result = move_to_trash(src / "kept");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "Failed to move " + (src / "kept").string() + " to the trash");
  ASSERT_EQ(result.error().causes().size(), 2u);
  EXPECT_EQ(result.error().causes()[0],
            "Failed to create the trash " + (box.root() / "not-a-dir/Trash").string());
  EXPECT_EQ(box.read(src / "kept"), "kept");
}

TEST_F(MoveToTrash, WithoutGioAnItemOnAnotherFileSystemIsRefusedNotCopied) {
  struct stat shm {};
  struct stat here {};
  // The test needs a second writable file system; /dev/shm serves when its device number differs
  // from the sandbox's.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(box.root().c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev || ::access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no writable /dev/shm on a file system of its own";
  }
  std::string pattern = "/dev/shm/kestl-trash-test-XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so pattern then holds the new directory's name.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const stdfs::path other = pattern;
  box.write(other / "dir/file", "far");
  const Result<void> result = move_to_trash(other / "dir");
  std::error_code ec;
  // The content is read and the directory removed before any assertion, because a failing ASSERT
  // returns at once and would leave the directory behind in /dev/shm.
  const std::string content = box.read(other / "dir/file");
  stdfs::remove_all(other, ec);
  ASSERT_FALSE(result);
  // The fallback refuses with the cross-device error's text instead of copying, and leaves no
  // record.
  EXPECT_EQ(result.error().causes(), std::vector<std::string>{"Invalid cross-device link"});
  EXPECT_EQ(content, "far");
  EXPECT_TRUE(entries(trash / "info").empty());
}

TEST_F(MoveToTrash, XdgDataHomeCountsOnlyWhenAbsolute) {
  // An XDG_DATA_HOME that is unset, empty or relative is ignored in favour of .local/share under
  // HOME.
  const stdfs::path fallback = box.home() / ".local/share/Trash";
  struct Case {
    const char* name;
    std::optional<std::string> value;
    stdfs::path trash;
  };
  const Case cases[] = {
      {"unset", std::nullopt, fallback},
      {"empty", "", fallback},
      {"relative", "relative/data", fallback},
      {"absolute", (box.root() / "elsewhere").string(), box.root() / "elsewhere/Trash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedEnv data_home("XDG_DATA_HOME", c.value);
    box.write(src / c.name, c.name);
    ASSERT_TRUE(move_to_trash(src / c.name));
    EXPECT_EQ(box.read(c.trash / "files" / c.name), c.name);
    EXPECT_EQ(record_of(c.name, c.trash).first, (src / c.name).string());
  }
}

TEST_F(MoveToTrash, GioTrashRunsFirstOnTheAbsolutePathAndAnyFailureFallsBack) {
  const stdfs::path record = box.root() / "gio-record";
  // The fake gio writes its arguments and the targets of its descriptors 0, 1 and 2, read from
  // /proc, then runs the case's tail to succeed, fail or kill itself.
  auto fake_gio = [&](const std::string& tail) {
    box.write(bin / "gio",
              "#!/bin/sh\n"
              "in=$(/bin/readlink /proc/$$/fd/0); out=$(/bin/readlink /proc/$$/fd/1); "
              "err=$(/bin/readlink /proc/$$/fd/2)\n"
              "printf '%s\\n' \"$*\" \"$in\" \"$out\" \"$err\" > '" +
                  record.string() + "'\n" + tail + "\n");
    ASSERT_EQ(::chmod((bin / "gio").c_str(), 0755), 0);
  };
  box.write(box.root() / "stdin", "");
  // A known file as stdin lets the record show that gio inherits the caller's standard input,
  // while its output and errors are expected to go to /dev/null.
  const ScopedStdin stdin_file(box.root() / "stdin");

  struct Case {
    const char* name;
    std::string tail;
    std::string argument;  // relative to src, which is the working directory
    std::string item;      // what gio is given, relative to src
    bool fallback;
  };
  // "-dash" checks that a name starting with '-' reaches gio as an absolute path, and "dir/"
  // checks that the trailing separator is dropped.
  const Case cases[] = {
      {"gio succeeds", "exit 0", "plain", "plain", false},
      {"looks like an option", "exit 0", "-dash", "-dash", false},
      {"trailing separator", "exit 0", "dir/", "dir", false},
      {"gio fails", "exit 1", "failed", "failed", true},
      {"gio is killed", "kill -TERM $$", "killed", "killed", true},
  };
  box.mkdir(src);
  const ScopedCwd cwd(src);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewritten for each case; the script's '>' replaces the previous record.
    fake_gio(c.tail);
    box.write(c.item == "dir" ? src / "dir/inner" : src / c.item, "");
    const Result<void> result = move_to_trash(c.argument);
    // Every case succeeds, because a failed or killed gio is followed by the fallback.
    EXPECT_TRUE(result) << result.error().message();
    EXPECT_EQ(box.read(record), "trash " + (src / c.item).string() + "\n" +
                                    (box.root() / "stdin").string() + "\n/dev/null\n/dev/null\n");
    // After a gio success the fake has done nothing, so the item stays in src and the trash is
    // empty; after a fallback the item is in files/.
    EXPECT_EQ(box.exists(src / c.item), !c.fallback);
    EXPECT_EQ(box.exists(trash / "files" / c.item), c.fallback);
  }
}

TEST_F(MoveToTrash, RealGioTrashesIntoTheSameTrashAndLeavesLookalikeNamesAlone) {
  if (!real_gio()) {
    GTEST_SKIP() << "gio is not installed";
  }
  // Kept for the rest of the test so that move_to_trash finds the real gio.
  const ScopedEnv system("PATH", system_path);
  box.mkdir(data);  // gio does not create the data directory itself
  for (const std::string dir : {"a", "b"}) {
    box.write(src / dir / "f.txt", dir);
    ASSERT_TRUE(move_to_trash(src / dir / "f.txt"));
  }
  // gio names the second one its own way, so gio did the work.
  EXPECT_EQ(entries(trash / "files"), (std::vector<std::string>{"f.2.txt", "f.txt"}));
  EXPECT_EQ(box.read(trash / "files/f.2.txt"), "b");

  // "gio trash -- -dash" would also trash a file named "--".
  box.write(src / "--", "bystander");
  box.write(src / "-dash", "");
  // Run from src so that the relative "-dash" resolves there.
  const ScopedCwd cwd(src);
  ASSERT_TRUE(move_to_trash("-dash"));
  EXPECT_FALSE(box.exists(src / "-dash"));
  EXPECT_EQ(box.read(src / "--"), "bystander");
  EXPECT_TRUE(box.exists(trash / "files/-dash"));
}

TEST_F(MoveToTrash, RealGioWritesTheSameRecordAsTheFallback) {
  if (!real_gio()) {
    GTEST_SKIP() << "gio is not installed";
  }
  const std::string name =
      "a!\"#$%&'()*+,-.:;<=>?@[\\]^_`{|}~ \tb\x01"
      "c\xFF\xC3\xA9";
  // gio writes into a separate data directory, so the two trashes can be compared item by item.
  const stdfs::path gio_data = box.root() / "gio-data";
  box.mkdir(gio_data);
  box.write(src / name, "");
  {
    const ScopedEnv system("PATH", system_path);
    const Result<process::ProcessResult> gio = process::run(
        {.argv = {"gio", "trash", (src / name).string()}, .env = {{"XDG_DATA_HOME", gio_data}}});
    ASSERT_TRUE(gio && gio->ok()) << (gio ? gio->err : gio.error().message());
  }
  // The first copy went to gio's trash, so the file is written again for the fallback.
  box.write(src / name, "");
  ASSERT_TRUE(move_to_trash(src / name));  // no gio on the PATH here
  const std::string gio_record = box.read(gio_data / "Trash/info" / (name + ".trashinfo"));
  const std::string ours = box.read(trash / "info" / (name + ".trashinfo"));
  // Only the Path= lines are compared, since the deletion dates may differ by when each ran.
  EXPECT_EQ(text::split(gio_record, '\n')[1], text::split(ours, '\n')[1]);
  // The same item name on both sides means both trashes named it alike.
  EXPECT_EQ(entries(gio_data / "Trash/files"), entries(trash / "files"));
}

TEST_F(MoveToTrash, RealGioListsWhatTheFallbackTrashed) {
  if (!real_gio()) {
    GTEST_SKIP() << "gio is not installed";
  }
  box.write(src / "a b%é.txt", "");
  // With only bin/ on PATH, this goes through the fallback.
  ASSERT_TRUE(move_to_trash(src / "a b%é.txt"));  // no gio on the PATH here
  const ScopedEnv system("PATH", system_path);
  // Listing goes through GVfs, which needs a session bus: give it one of its own.
  std::vector<std::string> argv = {"gio", "trash", "--list"};
  if (env::program_on_path("dbus-run-session")) {
    argv.insert(argv.begin(), {"dbus-run-session", "--"});
  }
  const Result<process::ProcessResult> list = process::run({.argv = argv});
  ASSERT_TRUE(list);
  if (!list->ok()) {
    // Without the gvfs package gio has no trash:// backend to list with.
    GTEST_SKIP() << "gio cannot list the trash here: " << list->err;
  }
  // gio shows the original path with non-ASCII bytes escaped, and the item's trash URI.
  EXPECT_NE(list->out.find("trash:///a%20b%25%C3%A9.txt\t" + (src / "a b%").string()),
            std::string::npos)
      << list->out;
}

}  // namespace
}  // namespace kestl::ui
