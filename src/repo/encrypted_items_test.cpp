/*
 * Tests parsing and rendering, reading and writing in a temporary directory, entry checking and
 * the rewrite after a move, each driven by a table whose case SCOPED_TRACE names.
 */
#include "repo/encrypted_items.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "util/fs.hpp"

namespace kestl::repo {
namespace {

namespace stdfs = std::filesystem;
using test::TempDir;
using test::write_file;

TEST(EncryptedItems, ReadTrimmedWithoutEmptyLinesAndWrittenWithOneFinalNewline) {
  struct Case {
    std::string text;
    std::vector<std::string> entries;
    std::string written;
  };
  // Each text is parsed and its entries rendered back: "\r", blank lines and surrounding tabs
  // vanish, inner spaces stay, and a "#" line is an ordinary entry.
  const std::vector<Case> cases = {
      {"  .ssh/id_rsa \r\n\r\n\n", {".ssh/id_rsa"}, ".ssh/id_rsa\n"},
      {"b\na\r\n\tc\t", {"b", "a", "c"}, "b\na\nc\n"},  // order kept
      {"", {}, "\n"},
      {"\n \n\r\n", {}, "\n"},
      {"a b\n# not a comment\n", {"a b", "# not a comment"}, "a b\n# not a comment\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_encrypted_items(c.text), c.entries);
    EXPECT_EQ(render_encrypted_items(c.entries), c.written);
  }
}

TEST(EncryptedItems, ReadingCreatesNothingAndWritingMakesTheControlDirectory) {
  TempDir dir;
  const stdfs::path list = encrypted_items_path(dir.path());
  // The list does not exist yet, so reading yields an empty list rather than an error.
  ASSERT_EQ(read_encrypted_items(list), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(dir.path() / ".kestl"));  // reading creates nothing
  ASSERT_TRUE(write_encrypted_items(list, {}));
  // An empty list is stored as a lone newline, not as an empty file.
  EXPECT_EQ(fs::read_file(list).value_or(""), "\n");

  // A byte that is not valid UTF-8 makes the read fail, with the reader's message passed through.
  write_file(list, "bad \xFF\n");
  const auto unreadable = read_encrypted_items(list);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().message(), "stream did not contain valid UTF-8");
}

TEST(EncryptedItems, CheckRefusesEntriesThatLeaveHome) {
  struct Case {
    std::vector<std::string> entries;
    std::string error;  // empty: passes
  };
  const std::string invalid = "Invalid HOME-relative path in encrypted-items: ";
  // Passing entries include a leading "-", doubled separators, an inner "." and a path that need
  // not exist; in the mixed case one bad entry fails the whole list and is the one named.
  const std::vector<Case> cases = {
      {{".ssh/id_rsa", ".ssh", "-rf", ".ssh//id_rsa", ".ssh/./id_rsa", "missing"}, ""},
      {{}, ""},
      {{".ssh/id_rsa", "../etc/passwd"}, invalid + "../etc/passwd"},
      {{".ssh/../../x"}, invalid + ".ssh/../../x"},
      {{"/etc/passwd"}, invalid + "/etc/passwd"},
      {{"./.ssh"}, invalid + "./.ssh"},
      {{""}, invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const Result<void> checked = check_entries(c.entries);
    if (c.error.empty()) {
      EXPECT_TRUE(checked) << checked.error().message();
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().message(), c.error);
    }
  }
}

TEST(EncryptedItems, AMoveCarriesTheEntriesItTouches) {
  struct Case {
    std::vector<std::string> entries;
    std::string from;
    std::string to;
    std::vector<std::string> moved;
  };
  // Covers a listed file, a listed directory carrying its children, a file listed only through its
  // directory, a move into a listed directory, a collision whose duplicate is dropped, names
  // sharing only a prefix with `from`, and an empty list.
  const std::vector<Case> cases = {
      {{".netrc", ".aws/credentials"},
       ".netrc",
       ".config/netrc",
       {".config/netrc", ".aws/credentials"}},
      {{".ssh/id", ".ssh/config", ".sshx"}, ".ssh", ".keys", {".keys/id", ".keys/config", ".sshx"}},
      // Listed through its directory: the file stays listed at its new place.
      {{".ssh"}, ".ssh/id", ".config/id", {".ssh", ".config/id"}},
      {{".ssh"}, ".ssh/id", ".ssh/id2", {".ssh"}},
      {{".ssh", ".config"}, ".ssh/id", ".config/id", {".ssh", ".config"}},
      {{".ssh/id", ".keys/id"}, ".ssh/id", ".keys/id", {".keys/id"}},
      {{".netrc2", ".net"}, ".netrc", ".config/netrc", {".netrc2", ".net"}},
      {{}, ".netrc", ".config/netrc", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    EXPECT_EQ(entries_after_move(c.entries, c.from, c.to), c.moved);
  }
}

}  // namespace
}  // namespace kestl::repo
