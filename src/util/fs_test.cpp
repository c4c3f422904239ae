#include "util/fs.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace kestl::fs {
namespace {

// Names in the directory, hidden ones included.
std::set<std::string> entries(const stdfs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

mode_t mode_of(const stdfs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(FsKindOf, NeverFollowsAFinalSymlink) {
  test::Sandbox box;
  box.write("file", "x");
  box.mkdir("dir");
  box.symlink("link-to-file", "file");
  box.symlink("link-to-dir", "dir");
  box.symlink("dangling", "nowhere");
  ASSERT_EQ(::mkfifo(box.path("fifo").c_str(), 0600), 0);
  struct Case {
    const char* rel;
    FileKind kind;
    bool exists;        // follows links
    bool is_directory;  // follows links
  };
  const Case cases[] = {
      {"file", FileKind::regular, true, false},
      {"dir", FileKind::directory, true, true},
      {"link-to-file", FileKind::symlink, true, false},
      {"link-to-dir", FileKind::symlink, true, true},
      {"dangling", FileKind::symlink, false, false},
      {"fifo", FileKind::other, true, false},
      {"missing", FileKind::missing, false, false},
      {"file/below-a-file", FileKind::missing, false, false},
      {"link-to-dir/through-a-link", FileKind::missing, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    const Result<FileKind> kind = kind_of(box.path(c.rel));
    ASSERT_TRUE(kind) << kind.error().message();
    EXPECT_EQ(*kind, c.kind);
    EXPECT_EQ(fs::exists(box.path(c.rel)), c.exists);
    EXPECT_EQ(fs::is_directory(box.path(c.rel)), c.is_directory);
  }
}

TEST(FsReadFile, ReadsEveryByteAndFailsOnWhatIsNotAFile) {
  test::Sandbox box;
  std::string binary(200000, '\0');
  for (std::size_t i = 0; i < binary.size(); ++i) {
    binary[i] = static_cast<char>(i * 7);
  }
  box.write("binary", binary);
  const Result<std::string> read = read_file(box.path("binary"));
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_TRUE(*read == binary);

  box.mkdir("dir");
  struct Case {
    const char* rel;
    std::string message;
  };
  const Case failures[] = {
      {"dir", "Is a directory"},
      {"missing", "No such file or directory"},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.rel);
    const Result<std::string> r = read_file(box.path(c.rel));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(FsWriteAtomic, ReplacesContentAndKeepsTheOldMode) {
  test::Sandbox box;
  for (const mode_t mode : {0600, 0640, 0755}) {
    SCOPED_TRACE(mode);
    box.write("existing", "old content that is longer than the new one");
    ASSERT_EQ(::chmod(box.path("existing").c_str(), mode), 0);
    ASSERT_TRUE(write_atomic(box.path("existing"), "new"));
    EXPECT_EQ(box.read("existing"), "new");
    EXPECT_EQ(mode_of(box.path("existing")), mode);
  }
  EXPECT_EQ(entries(box.home()), std::set<std::string>{"existing"});
}

TEST(FsWriteAtomic, NewFileGetsTheUmaskMode) {
  test::Sandbox box;
  const mode_t saved = ::umask(022);
  for (const mode_t mask : {022, 077, 002}) {
    SCOPED_TRACE(mask);
    ::umask(mask);
    const stdfs::path file = box.path("new-" + std::to_string(mask));
    ASSERT_TRUE(write_atomic(file, "content\n"));
    EXPECT_EQ(box.read(file), "content\n");
    EXPECT_EQ(mode_of(file), 0666 & ~mask);
  }
  ::umask(saved);
  EXPECT_EQ(entries(box.home()), (std::set<std::string>{"new-18", "new-63", "new-2"}));
}

TEST(FsWriteAtomic, FailureLeavesNoTemporaryFileAndTheOldContent) {
  test::Sandbox box;
  box.write("dir/kept", "kept");
  box.write("readonly/file", "old");
  ASSERT_EQ(::chmod(box.path("readonly").c_str(), 0555), 0);
  struct Case {
    const char* rel;
    std::string message;
    bool skip_as_root;  // root writes into read-only directories anyway
  };
  const Case cases[] = {
      {"missing-dir/file", "No such file or directory", false},
      // The temporary file is written; only the rename over a directory fails.
      {"dir", "Is a directory", false},
      {"readonly/file", "Permission denied", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    if (c.skip_as_root && ::geteuid() == 0) {
      continue;
    }
    const Result<void> r = write_atomic(box.path(c.rel), "new");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.message);
  }
  EXPECT_EQ(entries(box.home()), (std::set<std::string>{"dir", "readonly"}));
  EXPECT_EQ(entries(box.path("dir")), std::set<std::string>{"kept"});
  EXPECT_EQ(entries(box.path("readonly")), std::set<std::string>{"file"});
  EXPECT_EQ(box.read("readonly/file"), "old");
}

TEST(FsCreateDirectories, CreatesMissingParentsAndRefusesAFileInTheWay) {
  test::Sandbox box;
  ASSERT_TRUE(fs::create_directories(box.path("a/b/c")));
  EXPECT_TRUE(fs::is_directory(box.path("a/b/c")));
  EXPECT_TRUE(fs::create_directories(box.path("a/b"))) << "an existing directory is fine";

  box.write("file", "x");
  for (const char* rel : {"file", "file/sub"}) {
    SCOPED_TRACE(rel);
    EXPECT_FALSE(fs::create_directories(box.path(rel)));
  }
}

TEST(FsRegularFilesBelow, ListsNestedFilesWithoutFollowingLinks) {
  test::Sandbox box;
  box.write("tree/a", "x");
  box.write("tree/sub/deep/b", "x");
  box.mkdir("tree/empty");
  box.write("outside/c", "x");
  box.symlink("tree/link-to-dir", box.path("outside").string());
  box.symlink("tree/link-to-file", box.path("outside/c").string());
  std::vector<stdfs::path> found = regular_files_below(box.path("tree"));
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<stdfs::path>{"a", "sub/deep/b"}));
  EXPECT_TRUE(regular_files_below(box.path("missing")).empty());
}

}  // namespace
}  // namespace kestl::fs
