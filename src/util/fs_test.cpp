/*
 * Runs the kestl::fs functions against real files in a sandbox directory. Each test builds a small
 * tree of files, directories, symbolic links and FIFOs, then checks the results case by case from
 * a table. Most tests end by listing the directories involved, so a temporary file or partial copy
 * left by a write, copy or move shows up as an extra name. Cases that need a tmpfs mount (to force
 * ENOSPC or a move across file systems) are dropped or skipped when mounting fails, and cases root
 * would pass differently check geteuid first.
 */
#include "util/fs.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/fifo_reader.hpp"
#include "support/mount.hpp"
#include "support/repository.hpp"
#include "support/sandbox.hpp"

namespace kestl::fs {
namespace {

// Names in the directory, hidden ones included.
std::set<std::string> entries(const stdfs::path& dir) {
  std::set<std::string> names;
  // The throwing form of directory_iterator is used, so a missing or unreadable directory fails
  // the test instead of giving an empty set; "." and ".." never appear.
  for (const auto& entry : stdfs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Gives the permission bits plus the setuid, setgid and sticky bits of what the path leads to
// (stat follows links). A failed stat is reported with the path, and the result is then 0 because
// st is zero-initialised.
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
  // The FIFO has no writer, so its rows check that opens_for_reading returns at once instead of
  // waiting, and that a FIFO counts as FileKind::other.
  ASSERT_EQ(::mkfifo(box.path("fifo").c_str(), 0600), 0);
  box.symlink("link-to-fifo", "fifo");
  struct Case {
    const char* rel;
    FileKind kind;
    FileKind resolved;  // follows links
    bool exists;        // follows links
    bool is_directory;  // follows links
    bool opens;         // for reading, following links; a FIFO without a writer too, at once
  };
  // Each row sets kind_of (lstat) against the queries that follow links. In the last two rows the
  // path runs through a regular file (ENOTDIR) or reaches a name absent from the linked directory;
  // both count as missing, not as an error.
  const Case cases[] = {
      {"file", FileKind::regular, FileKind::regular, true, false, true},
      {"dir", FileKind::directory, FileKind::directory, true, true, true},
      {"link-to-file", FileKind::symlink, FileKind::regular, true, false, true},
      {"link-to-dir", FileKind::symlink, FileKind::directory, true, true, true},
      {"dangling", FileKind::symlink, FileKind::missing, false, false, false},
      {"fifo", FileKind::other, FileKind::other, true, false, true},
      {"link-to-fifo", FileKind::symlink, FileKind::other, true, false, true},
      {"missing", FileKind::missing, FileKind::missing, false, false, false},
      {"file/below-a-file", FileKind::missing, FileKind::missing, false, false, false},
      {"link-to-dir/through-a-link", FileKind::missing, FileKind::missing, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    // The error message is streamed when a query fails, so a failing row names its cause along
    // with the traced path.
    const Result<FileKind> kind = kind_of(box.path(c.rel));
    ASSERT_TRUE(kind) << kind.error().message();
    EXPECT_EQ(*kind, c.kind);
    const Result<FileKind> resolved = resolved_kind_of(box.path(c.rel));
    ASSERT_TRUE(resolved) << resolved.error().message();
    EXPECT_EQ(*resolved, c.resolved);
    EXPECT_EQ(fs::is_symlink(box.path(c.rel)), c.kind == FileKind::symlink);
    EXPECT_EQ(fs::exists(box.path(c.rel)), c.exists);
    EXPECT_EQ(fs::is_directory(box.path(c.rel)), c.is_directory);
    EXPECT_EQ(fs::opens_for_reading(box.path(c.rel)), c.opens);
  }
}

TEST(FsMetadata, SizeAndPermissionBitsFollowLinks) {
  test::Sandbox box;
  box.write("file", "12345");
  ASSERT_EQ(::chmod(box.path("file").c_str(), 0640), 0);
  box.symlink("link", "file");
  box.symlink("dangling", "nowhere");
  // The file and a link to it must both give five bytes and 0640, since both queries follow links;
  // a dangling link and a missing path give nothing.
  for (const char* rel : {"file", "link"}) {
    SCOPED_TRACE(rel);
    EXPECT_EQ(size_of(box.path(rel)), 5u);
    EXPECT_EQ(permission_bits(box.path(rel)), 0640u);
  }
  EXPECT_EQ(size_of(box.path("dangling")), std::nullopt);
  EXPECT_EQ(permission_bits(box.path("missing")), std::nullopt);
}

TEST(FsReadFile, ReadsEveryByteOrAPrefixAndFailsOnWhatIsNotAFile) {
  test::Sandbox box;
  // Fills 200000 bytes with i*7 truncated to char, so zero bytes occur (already at i = 0) and a
  // read that stopped at a NUL would differ.
  std::string binary(200000, '\0');
  for (std::size_t i = 0; i < binary.size(); ++i) {
    binary[i] = static_cast<char>(i * 7);
  }
  box.write("binary", binary);
  const Result<std::string> read = read_file(box.path("binary"));
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_TRUE(*read == binary);
  // The limits are 0, a small count, a middle count, the exact size and one more. substr clamps
  // its count, so size + 1 must yield all 200000 bytes, showing read_prefix stops at the end of
  // the file.
  for (const std::size_t limit :
       {std::size_t{0}, std::size_t{100}, std::size_t{70000}, binary.size(), binary.size() + 1}) {
    SCOPED_TRACE(limit);
    const Result<std::string> prefix = read_prefix(box.path("binary"), limit);
    ASSERT_TRUE(prefix) << prefix.error().message();
    EXPECT_TRUE(*prefix == binary.substr(0, limit));
  }

  box.mkdir("dir");
  struct Case {
    const char* rel;
    std::string message;
  };
  const Case failures[] = {
      {"dir", "Is a directory"},
      {"missing", "No such file or directory"},
  };
  // For these failures the expected message is the bare strerror text with no path, whereas
  // FsErrors expects the path in front for ENAMETOOLONG and ENOSPC.
  for (const auto& c : failures) {
    SCOPED_TRACE(c.rel);
    const Result<std::string> r = read_file(box.path(c.rel));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(FsReadText, GivesValidUtf8AndRefusesOtherBytes) {
  test::Sandbox box;
  box.write("utf8", "caf\u00e9\n");
  box.write("latin1", "caf\xE9\n");
  const Result<std::string> read = read_text(box.path("utf8"));
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, "caf\u00e9\n");
  const Result<std::string> refused = read_text(box.path("latin1"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "stream did not contain valid UTF-8");
  // A missing file fails on opening with the system error, before any UTF-8 check can apply.
  const Result<std::string> missing = read_text(box.path("missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "No such file or directory");
}

TEST(FsWriteAtomic, ReplacesContentAndKeepsTheOldMode) {
  test::Sandbox box;
  // Each round rewrites the file with content longer than "new" and sets a new mode, so leftover
  // bytes past the new end, or a reset mode, would show.
  for (const mode_t mode : {0600, 0640, 0755}) {
    SCOPED_TRACE(mode);
    box.write("existing", "old content that is longer than the new one");
    ASSERT_EQ(::chmod(box.path("existing").c_str(), mode), 0);
    ASSERT_TRUE(write_atomic(box.path("existing"), "new"));
    EXPECT_EQ(box.read("existing"), "new");
    EXPECT_EQ(mode_of(box.path("existing")), mode);
  }
  // Only the target remains, so none of the three replacements left a temporary file beside it.
  EXPECT_EQ(entries(box.home()), std::set<std::string>{"existing"});
}

TEST(FsWriteAtomic, NewFileGetsTheUmaskMode) {
  test::Sandbox box;
  // umask is process-wide, so the old value is saved here and restored after the loop to keep it
  // out of later tests.
  const mode_t saved = ::umask(022);
  for (const mode_t mask : {022, 077, 002}) {
    SCOPED_TRACE(mask);
    ::umask(mask);
    // std::to_string prints the mask in decimal: 022, 077 and 002 give the names new-18, new-63
    // and new-2 checked at the end.
    const stdfs::path file = box.path("new-" + std::to_string(mask));
    ASSERT_TRUE(write_atomic(file, "content\n"));
    EXPECT_EQ(box.read(file), "content\n");
    // A new file gets 0666 less the umask: 0644 for 022, 0600 for 077, 0664 for 002.
    EXPECT_EQ(mode_of(file), 0666 & ~mask);
  }
  ::umask(saved);
  EXPECT_EQ(entries(box.home()), (std::set<std::string>{"new-18", "new-63", "new-2"}));
}

TEST(FsWriteAtomic, FailureLeavesNoTemporaryFileAndTheOldContent) {
  test::Sandbox box;
  box.write("dir/kept", "kept");
  box.write("readonly/file", "old");
  // With 0555 a non-root user can read and enter the directory but cannot create the temporary
  // file in it, hence "Permission denied".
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
  // The listings show that no failed write left a temporary file in the sandbox, in dir or in the
  // read-only directory, and that the read-only file still holds "old".
  EXPECT_EQ(entries(box.home()), (std::set<std::string>{"dir", "readonly"}));
  EXPECT_EQ(entries(box.path("dir")), std::set<std::string>{"kept"});
  EXPECT_EQ(entries(box.path("readonly")), std::set<std::string>{"file"});
  EXPECT_EQ(box.read("readonly/file"), "old");
}

TEST(FsWriteThrough, FollowsALinkToItsFileAndReplacesOnlyRegularFiles) {
  test::Sandbox box;
  box.write("stored/file", "old content that is longer than the new one");
  // The link targets are absolute: chain leads to link, which leads to stored/file, so writing
  // through chain must follow two links.
  box.symlink("link", box.path("stored/file"));
  box.symlink("chain", box.path("link"));
  box.write("plain", "old");
  struct Case {
    const char* written;  // the path written to
    const char* holder;   // where the bytes must end up
  };
  const Case cases[] = {
      {"link", "stored/file"}, {"chain", "stored/file"}, {"plain", "plain"}, {"new", "new"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    // Each case writes its own path name as the content, so the holder's content shows which write
    // landed there.
    ASSERT_TRUE(write_through(box.path(c.written), c.written));
    EXPECT_EQ(box.read(c.holder), c.written);
  }
  // Both links keep their targets, so they were followed and not replaced by regular files.
  EXPECT_EQ(box.link_target("link"), box.path("stored/file"));
  EXPECT_EQ(box.link_target("chain"), box.path("link"));
  EXPECT_EQ(entries(box.home()),
            (std::set<std::string>{"chain", "link", "new", "plain", "stored"}));
  EXPECT_EQ(entries(box.path("stored")), std::set<std::string>{"file"});
}

TEST(FsWriteThrough, WritesIntoAFifoOrDeviceInPlaceAndReportsItsFailure) {
  test::Sandbox box;
  ASSERT_EQ(::mkfifo(box.path("fifo").c_str(), 0600), 0);
  box.symlink("to-fifo", box.path("fifo"));
  {
    // The reader is created before write_through runs, because writing to a FIFO without a reader
    // blocks until one comes.
    test::FifoReader reader(box.path("fifo"));
    ASSERT_TRUE(write_through(box.path("to-fifo"), "through the pipe"));
    EXPECT_EQ(reader.finish(), "through the pipe");
  }
  // After the write the name is still a FIFO: it was written in place, not replaced by a regular
  // file.
  struct stat st {};
  ASSERT_EQ(::lstat(box.path("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(box.link_target("to-fifo"), box.path("fifo"));

  // Writing to /dev/full fails with ENOSPC. The message names the path, and the stat below shows
  // the device was written in place and is still a character device.
  const Result<void> full = write_through("/dev/full", "bytes");
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().message(), std::string("/dev/full: ") + std::strerror(ENOSPC));
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(entries(box.home()), (std::set<std::string>{"fifo", "to-fifo"}));
}

TEST(FsErrors, AFullFileSystemAndATooLongNameNameTheFileTheyConcern) {
  test::Sandbox box;
  box.write("file", "bytes");
  // A 16 KiB tmpfs cannot hold the 64 KiB file big, so writing or copying it onto the mount fails
  // with ENOSPC. big itself is written beside the mount, under the sandbox root.
  test::ScopedMount small(box.root() / "small");
  const bool mounted = small.tmpfs("size=16k");
  const std::string big(std::size_t{64} * 1024, 'x');
  if (mounted) {
    box.write(box.root() / "big", big);
  }
  // A single 300-character name exceeds Linux's usual 255-byte name limit, so every call on this
  // path fails with ENAMETOOLONG.
  const stdfs::path too_long = box.path(std::string(300, 'n'));
  const stdfs::path full = box.root() / "small/new";
  // The error of a failed result, or nothing.
  const auto failure = [](auto result) -> std::optional<Error> {
    if (result) {
      return std::nullopt;
    }
    // result is taken by value, so moving from it hands the error out without a copy.
    return std::move(result).error();
  };
  struct Case {
    const char* what;
    std::function<std::optional<Error>()> run;
    stdfs::path named;
    int err;
    bool needs_mount;
  };
  // named is the path the message must start with. For create_directories it is the full path
  // including sub; for move and copy it is the destination, not the source.
  const Case cases[] = {
      {"kind_of", [&] { return failure(kind_of(too_long)); }, too_long, ENAMETOOLONG, false},
      {"read_file", [&] { return failure(read_file(too_long)); }, too_long, ENAMETOOLONG, false},
      {"create_directories", [&] { return failure(fs::create_directories(too_long / "sub")); },
       too_long / "sub", ENAMETOOLONG, false},
      {"create_symlink", [&] { return failure(fs::create_symlink("file", too_long)); }, too_long,
       ENAMETOOLONG, false},
      {"move", [&] { return failure(fs::move(box.path("file"), too_long)); }, too_long,
       ENAMETOOLONG, false},
      {"write_atomic", [&] { return failure(write_atomic(full, big)); }, full, ENOSPC, true},
      {"copy_file", [&] { return failure(fs::copy_file(box.root() / "big", full)); }, full, ENOSPC,
       true},
      {"move across", [&] { return failure(fs::move(box.root() / "big", full)); }, full, ENOSPC,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_mount && !mounted) {
      continue;  // mounting needs root
    }
    const std::optional<Error> error = c.run();
    ASSERT_TRUE(error);
    // Both the text (path, colon, strerror) and the errno kept in the Error are checked.
    EXPECT_EQ(error->message(), c.named.string() + ": " + std::strerror(c.err));
    EXPECT_EQ(error->os_error(), c.err);
  }
  // Nothing was lost or left half-written on the way.
  EXPECT_EQ(box.read("file"), "bytes");
  // The failed write, copy and move onto the full tmpfs left big whole and left nothing in the
  // mount, not even a temporary name.
  if (mounted) {
    EXPECT_EQ(box.read(box.root() / "big"), big);
    EXPECT_EQ(entries(box.root() / "small"), std::set<std::string>{});
  }
}

TEST(FsCreateDirectories, CreatesMissingParentsAndRefusesAFileInTheWay) {
  test::Sandbox box;
  ASSERT_TRUE(fs::create_directories(box.path("a/b/c")));
  EXPECT_TRUE(fs::is_directory(box.path("a/b/c")));
  EXPECT_TRUE(fs::create_directories(box.path("a/b"))) << "an existing directory is fine";

  box.write("file", "x");
  // A regular file where a directory belongs makes the call fail, both as the target itself and as
  // a parent.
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
  // These links lead to a directory and a file outside the tree. regular_files_below neither
  // follows nor lists them, so c never appears.
  box.symlink("tree/link-to-dir", box.path("outside").string());
  box.symlink("tree/link-to-file", box.path("outside/c").string());
  std::vector<stdfs::path> found = regular_files_below(box.path("tree"));
  // Sorted first because the walk follows the listing order the file system gives.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<stdfs::path>{"a", "sub/deep/b"}));
  // A missing directory gives an empty list, not an error.
  EXPECT_TRUE(regular_files_below(box.path("missing")).empty());
}

TEST(FsListDirectory, GivesEveryEntryWithItsKindAndNeverFollowsLinks) {
  test::Sandbox box;
  box.write("dir/file", "x");
  box.write("dir/.hidden", "x");
  box.mkdir("dir/sub");
  // The link target is relative to dir, so it leads to dir/sub, yet its kind must be symlink
  // because entries are never followed.
  box.symlink("dir/link-to-sub", "sub");
  ASSERT_EQ(::mkfifo(box.path("dir/fifo").c_str(), 0600), 0);
  const Result<std::vector<DirEntry>> listed = list_directory(box.path("dir"));
  ASSERT_TRUE(listed) << listed.error().message();
  std::map<std::string, FileKind> kinds;
  for (const DirEntry& entry : *listed) {
    // rel is relative to the listed directory, and path must always equal that directory joined
    // with rel.
    EXPECT_EQ(entry.path, box.path("dir") / entry.rel);
    kinds[entry.rel.string()] = entry.kind;
  }
  EXPECT_EQ(kinds, (std::map<std::string, FileKind>{{".hidden", FileKind::regular},
                                                    {"fifo", FileKind::other},
                                                    {"file", FileKind::regular},
                                                    {"link-to-sub", FileKind::symlink},
                                                    {"sub", FileKind::directory}}));
  struct Case {
    const char* rel;
    std::string message;
  };
  // A regular file given as the directory fails with ENOTDIR's text.
  for (const Case& c :
       {Case{"missing", "No such file or directory"}, Case{"dir/file", "Not a directory"}}) {
    SCOPED_TRACE(c.rel);
    const Result<std::vector<DirEntry>> failed = list_directory(box.path(c.rel));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), c.message);
  }
}

TEST(FsWalk, GoesDepthFirstIntoTheDirectoriesTheVisitChooses) {
  test::Sandbox box;
  box.write("tree/a/x", "x");
  box.write("tree/a/skipped/y", "x");
  box.write("tree/a/b/c/z", "x");
  box.write("tree/file", "x");
  box.symlink("tree/link-to-a", "a");
  std::vector<DirEntry> met;
  // The visit records every entry and declines only a/skipped, so a/skipped is met but a/skipped/y
  // never is. link-to-a is met but not entered, as links never are.
  const Result<void> walked = walk(box.path("tree"), [&](const DirEntry& entry) {
    met.push_back(entry);
    return entry.rel != "a/skipped";
  });
  ASSERT_TRUE(walked) << walked.error().message();
  std::set<std::string> rels;
  for (const DirEntry& entry : met) {
    EXPECT_EQ(entry.path, box.path("tree") / entry.rel);
    rels.insert(entry.rel.string());
  }
  EXPECT_EQ(rels, (std::set<std::string>{"a", "a/x", "a/skipped", "a/b", "a/b/c", "a/b/c/z", "file",
                                         "link-to-a"}));
  // Whatever the listing order, everything below a directory comes right after it.
  for (std::size_t i = 0; i < met.size(); ++i) {
    // Example for met = a, a/x, a/b, file: at i = 0 the prefix "a/" moves below to 3, and no later
    // entry may start with "a/". A file's prefix, such as "a/x/", matches nothing.
    const std::string prefix = met[i].rel.string() + "/";
    std::size_t below = i + 1;
    while (below < met.size() && met[below].rel.string().starts_with(prefix)) {
      ++below;
    }
    for (std::size_t j = below; j < met.size(); ++j) {
      EXPECT_FALSE(met[j].rel.string().starts_with(prefix)) << met[j].rel << " after " << prefix;
    }
  }

  met.clear();
  const Result<void> missing = walk(box.path("missing"), [&](const DirEntry& entry) {
    met.push_back(entry);
    return true;
  });
  // walk fails on a root it cannot list, while walk_readable treats that root as empty and never
  // calls visit, so met stays empty.
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "No such file or directory");
  walk_readable(box.path("missing"), [&](const DirEntry& entry) {
    met.push_back(entry);
    return true;
  });
  EXPECT_TRUE(met.empty());
}

TEST(FsEmptyDirectory, IsToldAndRemovedOnlyWhenNothingIsInIt) {
  test::Sandbox box;
  box.mkdir("empty");
  // A directory holding only a hidden file must still not count as empty.
  box.write("hidden-file/.x", "");
  box.mkdir("holds-a-directory/sub");
  box.write("file", "");
  struct Case {
    const char* rel;
    bool empty;
    std::string remove_error;  // "" when it is removed
  };
  const Case cases[] = {
      {"empty", true, ""},
      {"hidden-file", false, "Directory not empty"},
      {"holds-a-directory", false, "Directory not empty"},
      {"file", false, "Not a directory"},
      {"missing", false, "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    EXPECT_EQ(is_empty_directory(box.path(c.rel)), c.empty);
    // remove_directory is called on every row. Only empty is removed, and the other rows expect
    // rmdir's errno texts.
    const Result<void> removed = remove_directory(box.path(c.rel));
    EXPECT_EQ(removed ? "" : removed.error().message(), c.remove_error);
    // Afterwards only empty (removed here) and missing (never made) are absent.
    EXPECT_EQ(box.exists(c.rel), c.rel != std::string("empty") && c.rel != std::string("missing"));
  }
}

TEST(FsEmptyDirectory, OnlyAnEmptyDirectoryThatCanBeListedIsRemovedAsEmpty) {
  test::Sandbox box;
  box.mkdir("empty");
  box.write("hidden-file/.x", "");
  box.mkdir("holds-a-directory/sub");
  box.write("file", "");
  box.mkdir("linked-empty");
  // link leads to an empty directory, so is_empty_directory follows it and says true. rmdir does
  // not remove a symbolic link, so remove_empty_directory gives false and linked-empty stays.
  box.symlink("link", "linked-empty");
  box.mkdir("unlistable");
  ::chmod(box.path("unlistable").c_str(), 0300);
  struct Case {
    const char* rel;
    bool empty;    // is_empty_directory
    bool removed;  // remove_empty_directory
  };
  // Root lists every directory.
  const bool root = ::geteuid() == 0;
  // For root the unlistable row expects true twice: root lists it, finds it empty and removes it.
  for (const Case& c :
       {Case{"empty", true, true}, Case{"hidden-file", false, false},
        Case{"holds-a-directory", false, false}, Case{"file", false, false},
        Case{"missing", false, false}, Case{"link", true, false}, Case{"unlistable", root, root}}) {
    SCOPED_TRACE(c.rel);
    EXPECT_EQ(is_empty_directory(box.path(c.rel)), c.empty);
    EXPECT_EQ(remove_empty_directory(box.path(c.rel)), c.removed);
    EXPECT_EQ(box.exists(c.rel), !c.removed && c.rel != std::string("missing"));
  }
  EXPECT_TRUE(box.exists("linked-empty"));
}

TEST(FsFileId, TellsFilesApartByWhatThePathsLeadTo) {
  test::Sandbox box;
  box.write("file", "x");
  box.write("twin", "x");
  box.symlink("link", "file");
  // A hard link shares the inode, so it matches both the file and the symbolic link to it. twin
  // has the same content but its own inode.
  ASSERT_EQ(::link(box.path("file").c_str(), box.path("hard-link").c_str()), 0);
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"file", "file", true},  {"file", "link", true},     {"hard-link", "link", true},
      {"file", "twin", false}, {"file", "missing", false}, {"missing", "missing", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    const std::optional<FileId> a = file_id(box.path(c.a));
    // Two empty optionals compare equal, so has_value is checked first; otherwise missing against
    // missing would count as the same file.
    EXPECT_EQ(a.has_value() && a == file_id(box.path(c.b)), c.same);
  }
}

TEST(FsLinkOnWay, FindsTheFirstLinkBelowTheBase) {
  test::Sandbox box;
  box.mkdir("repo/real/deeper");
  box.mkdir("outside/sub");
  // linked is a relative link out of repo into outside. base is a link to repo, and is used to
  // show that a link serving as the base itself is not reported.
  box.symlink("repo/linked", "../outside");
  box.symlink("base", "repo");
  struct Case {
    const char* base;
    const char* rel;
    const char* link;  // relative to the sandbox, or nullptr for none
  };
  // The way stops at the first missing name: real/missing/x meets no link, and neither does
  // missing/linked, because missing comes before linked. An empty rel finds nothing because base
  // itself is not counted.
  const Case cases[] = {
      {"repo", "real/deeper", nullptr},
      {"repo", "real/missing/x", nullptr},
      {"repo", "linked", "repo/linked"},
      {"repo", "linked/sub/x", "repo/linked"},
      {"repo", "", nullptr},
      {"base", "real", nullptr},  // the base may be a link
      {"repo", "missing/linked", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " " + c.rel);
    const auto found = link_on_way(box.path(c.base), c.rel);
    if (c.link == nullptr) {
      EXPECT_FALSE(found) << *found;
    } else {
      EXPECT_EQ(found, box.path(c.link));
    }
  }
}

TEST(FsRemovePath, NeverFollowsLinksAndLeavesSpecialFiles) {
  test::Sandbox box;
  box.write(box.root() / "outside/keep", "precious");
  box.write("tree/a/file", "x");
  // tree/a/link-out leads outside the tree. Removing tree must unlink it without going through it,
  // so outside/keep survives.
  box.symlink("tree/a/link-out", box.root() / "outside");
  box.symlink("link-to-outside", box.root() / "outside");
  box.write("file", "x");
  ASSERT_EQ(::mkfifo(box.path("fifo").c_str(), 0600), 0);

  for (const char* rel : {"tree", "link-to-outside", "file"}) {
    SCOPED_TRACE(rel);
    const Result<void> removed = remove_path(box.path(rel));
    ASSERT_TRUE(removed) << removed.error().message();
    EXPECT_FALSE(box.exists(rel));
  }
  EXPECT_EQ(box.read(box.root() / "outside/keep"), "precious");

  // A FIFO is one of the kinds remove_path leaves alone: the call succeeds and the FIFO stays.
  const Result<void> fifo = remove_path(box.path("fifo"));
  EXPECT_TRUE(fifo);
  EXPECT_TRUE(box.exists("fifo"));

  const Result<void> missing = remove_path(box.path("missing"));
  ASSERT_FALSE(missing);
  // For a missing path the message is the bare strerror(ENOENT), with no path in front.
  EXPECT_EQ(missing.error().message(), std::strerror(ENOENT));
}

TEST(FsUnlinkIfSymlink, TouchesOnlyLinks) {
  test::Sandbox box;
  box.symlink("link", "nowhere");
  box.write("file", "x");
  struct Case {
    const char* rel;
    bool removed;
  };
  // A missing path is not an error here: like a regular file, it gives false.
  for (const Case& c : {Case{"link", true}, Case{"file", false}, Case{"missing", false}}) {
    SCOPED_TRACE(c.rel);
    const Result<bool> removed = unlink_if_symlink(box.path(c.rel));
    ASSERT_TRUE(removed) << removed.error().message();
    EXPECT_EQ(*removed, c.removed);
  }
  EXPECT_FALSE(box.exists("link"));
  EXPECT_TRUE(box.exists("file"));
}

TEST(FsTryCreateSymlink, LinksOnlyWhereNothingIsAndTheDirectoryExists) {
  test::Sandbox box;
  // link dangles, yet it occupies the name, so symlink fails on it with EEXIST just as it does on
  // the regular file.
  box.symlink("link", "elsewhere");
  box.write("file", "x");
  struct Case {
    const char* rel;
    bool created;
    int err;
  };
  for (const Case& c : {Case{"new", true, 0}, Case{"link", false, EEXIST},
                        Case{"file", false, EEXIST}, Case{"no-dir/new", false, ENOENT}}) {
    SCOPED_TRACE(c.rel);
    // errno is cleared before each call, so the success row can expect 0 and each failure row sees
    // only the errno symlink set.
    errno = 0;
    EXPECT_EQ(try_create_symlink("target", box.path(c.rel).c_str()), c.created);
    EXPECT_EQ(errno, c.err);
  }
  EXPECT_EQ(box.link_target("new"), "target");
  EXPECT_EQ(box.link_target("link"), "elsewhere");
  EXPECT_EQ(box.read("file"), "x");
}

TEST(FsMove, WithinAFileSystemRenames) {
  test::Sandbox box;
  box.write("a/file", "content");
  // Both paths are on one file system, so this is a plain rename into the existing sandbox
  // directory.
  const Result<void> moved = fs::move(box.path("a/file"), box.path("b"));
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_FALSE(box.exists("a/file"));
  EXPECT_EQ(box.read("b"), "content");
}

TEST(FsMove, NeverReplacesWhatIsAtTheDestination) {
  test::Sandbox box;
  test::ScopedMount other(box.root() / "other");
  // cross is true only when the tmpfs mounted; the two cross-file-system rows are added only then.
  // Otherwise other is an ordinary sandbox directory, still written to below.
  const bool cross = other.tmpfs("size=4m");
  // A link over a stored file is how two racing adds once lost one: the destination wins.
  struct Case {
    std::string from;
    std::filesystem::path to;
  };
  std::vector<Case> cases = {
      {"file", box.path("taken-file")},
      {"file", box.path("taken-dir")},  // an empty directory, which rename would replace
      {"link", box.path("taken-file")},
  };
  if (cross) {
    cases.push_back({"file", box.root() / "other/taken-file"});
    cases.push_back({"dir", box.root() / "other/taken-dir"});
  }
  box.write("file", "mine");
  box.write("dir/inner", "inner");
  // The link's relative target is taken-file, so moving the link onto taken-file must also fail
  // rather than replace the stored file.
  box.symlink("link", "taken-file");
  box.write("taken-file", "stored");
  box.mkdir("taken-dir");
  box.write(box.root() / "other/taken-file", "stored");
  box.mkdir(box.root() / "other/taken-dir");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to.string());
    // The tree under the destination's parent must be identical before and after: nothing at or
    // beside to changed, and no temporary name was left.
    const std::set<std::string> before = test::tree_of(c.to.parent_path());
    const Result<void> moved = fs::move(box.path(c.from), c.to);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().message(), "File exists");
    EXPECT_EQ(test::tree_of(c.to.parent_path()), before);
  }
  EXPECT_EQ(box.read("file"), "mine");
  EXPECT_EQ(box.read("taken-file"), "stored");
}

TEST(FsCopyFile, KeepsBytesAndModeFollowsLinksAndLeavesNothingOnFailure) {
  test::Sandbox box;
  box.write("d/script", "#!/bin/sh\n");
  ASSERT_EQ(::chmod(box.path("d/script").c_str(), 0750), 0);
  box.symlink("d/link", box.path("d/script"));
  // Copying through a link must give a regular file with the script's bytes and its 0750 mode.
  ASSERT_TRUE(fs::copy_file(box.path("d/link"), box.path("d/copy"))) << "copy through a link";
  EXPECT_FALSE(box.is_symlink("d/copy"));
  EXPECT_EQ(box.read("d/copy"), "#!/bin/sh\n");
  struct stat st {};
  ASSERT_EQ(::stat(box.path("d/copy").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);

  // A missing source fails before anything appears, and the listing of d shows no staged copy was
  // left.
  EXPECT_FALSE(fs::copy_file(box.path("d/missing"), box.path("d/copy2")));
  EXPECT_FALSE(box.exists("d/copy2"));
  EXPECT_EQ(entries(box.path("d")), (std::set<std::string>{"copy", "link", "script"}))
      << "no staging left";
}

TEST(FsMove, AcrossFileSystemsCopiesFilesDirectoriesAndLinksThenRemovesTheOriginal) {
  test::Sandbox box;
  test::ScopedMount other(box.root() / "other");
  // GTEST_SKIP returns from the test, so nothing below runs when no tmpfs can be mounted.
  if (!other.tmpfs("size=4m")) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << other.error();
  }
  box.write("script", "#!/bin/sh\n");
  ASSERT_EQ(::chmod(box.path("script").c_str(), 0751), 0);
  box.write("dir/nested/file", "deep");
  // The link target is relative and must arrive unchanged as ../script.
  box.symlink("dir/link", "../script");
  // A non-default mode on an inner directory checks that modes are kept below the top of the
  // copied tree, not only at it.
  ASSERT_EQ(::chmod(box.path("dir/nested").c_str(), 0700), 0);

  Result<void> moved = fs::move(box.path("script"), box.root() / "other/script");
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_FALSE(box.exists("script"));
  EXPECT_EQ(box.read(box.root() / "other/script"), "#!/bin/sh\n");
  EXPECT_EQ(mode_of(box.root() / "other/script"), 0751);

  moved = fs::move(box.path("dir"), box.root() / "other/dir");
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_FALSE(box.exists("dir"));
  EXPECT_EQ(box.read(box.root() / "other/dir/nested/file"), "deep");
  EXPECT_EQ(mode_of(box.root() / "other/dir/nested"), 0700);
  EXPECT_EQ(box.link_target(box.root() / "other/dir/link"), "../script");
  // tree_of lists links as "name -> target"; the exact set shows nothing else, such as a temporary
  // name, is in the mount.
  EXPECT_EQ(test::tree_of(box.root() / "other"),
            (std::set<std::string>{"script", "dir", "dir/nested", "dir/nested/file",
                                   "dir/link -> ../script"}));
}

TEST(FsMove, FailedMoveAcrossFileSystemsKeepsTheOriginalAndLeavesNoPartialCopy) {
  test::Sandbox box;
  test::ScopedMount other(box.root() / "other");
  if (!other.tmpfs("size=4m")) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << other.error();
  }
  // Too big for the 4 MB tmpfs: the copy fails half-way through the directory.
  box.write("dir/a-small", "small");
  // 5 << 20 is 5 MiB, more than the 4m tmpfs holds.
  box.write("dir/b-big", std::string(5 << 20, 'x'));
  // A named pipe cannot be copied: the copy fails on it.
  box.mkdir("fifo-dir");
  box.write("fifo-dir/a-file", "x");
  ASSERT_EQ(::mkfifo(box.path("fifo-dir/fifo").c_str(), 0600), 0);

  for (const char* rel : {"dir", "fifo-dir"}) {
    SCOPED_TRACE(rel);
    const std::set<std::string> before = test::tree_of(box.path(rel));
    // Each failed move must leave the source tree unchanged and the mount empty, so the partial
    // copy was removed and the source was never touched.
    const Result<void> moved = fs::move(box.path(rel), box.root() / "other" / rel);
    EXPECT_FALSE(moved);
    EXPECT_EQ(test::tree_of(box.path(rel)), before);
    EXPECT_EQ(test::tree_of(box.root() / "other"), std::set<std::string>{});
  }
  // The big file is still whole, all 5 MiB, after the failed move.
  EXPECT_EQ(box.read("dir/b-big").size(), std::size_t{5 << 20});
}

}  // namespace
}  // namespace kestl::fs
