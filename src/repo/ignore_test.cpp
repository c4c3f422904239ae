/*
 * Exercises the ignore store on real files in a fresh TempDir per test or case. The tests check
 * the exact bytes left in .kestlignore after adding and removing, the error messages and their OS
 * causes, and that an add replaces the file atomically. They also check that the text from
 * literal_pattern and pattern_for_file, fed back through GitignoreMatcher::from_text, matches the
 * intended paths.
 */
#include "repo/ignore.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "repo/gitignore.hpp"
#include "support/temp_dir.hpp"
#include "util/fs.hpp"

namespace kestl::repo {
namespace {

namespace stdfs = std::filesystem;
using test::TempDir;
using test::write_file;

// A failed read records a non-fatal failure and returns "", so the comparison that follows also
// fails instead of the test crashing.
std::string read(const stdfs::path& file) {
  auto content = fs::read_file(file);
  EXPECT_TRUE(content) << "cannot read " << file;
  return content.value_or("");
}

TEST(IgnoreLines, SplitsAtNewlinesAndDropsTheCarriageReturnBeforeThem) {
  struct Case {
    std::string text;
    std::vector<std::string_view> lines;
  };
  // "\n" yields one empty line, lone "\r" characters stay because no "\n" follows them, and
  // surrounding spaces are kept because splitting never trims.
  const std::vector<Case> cases = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\nb\n\n", {"a", "", "b", ""}},
      {"a\rb\r", {"a\rb\r"}},
      {" x \n", {" x "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(split_lines(c.text), c.lines);
  }
}

TEST(IgnoreAdd, CreatesTheFileWithTheTrimmedPattern) {
  TempDir root;
  // The leading spaces and the trailing tab and space are all trimmed before writing.
  ASSERT_TRUE(add_ignore_pattern(root.path(), "  *.log\t "));
  EXPECT_EQ(read(root.path() / ".kestlignore"), "*.log\n");
}

TEST(IgnoreAdd, SecondAddOfTheSamePatternWritesNothing) {
  TempDir root;
  ASSERT_TRUE(add_ignore_pattern(root.path(), "*.log"));
  ASSERT_TRUE(add_ignore_pattern(root.path(), " *.log "));
  EXPECT_EQ(read(root.path() / ".kestlignore"), "*.log\n");
}

TEST(IgnoreAdd, ExistingLineMatchesOnceTrimmed) {
  TempDir root;
  // This test expects the line "  *.log \r" to count as present once trimmed, and the file, which
  // lacks a final newline, to be left byte for byte as it was.
  const std::string content = "# caches\n  *.log \r\nother";
  write_file(root.path() / ".kestlignore", content);
  ASSERT_TRUE(add_ignore_pattern(root.path(), "*.log"));
  EXPECT_EQ(read(root.path() / ".kestlignore"), content);  // untouched, not even a newline added
}

TEST(IgnoreAdd, AppendsAfterALineBreak) {
  struct Case {
    std::string before;
    std::string after;
  };
  // "a\r\n" keeps its CRLF ending while the appended line gets a bare "\n". Both an empty file and
  // a comment line without a newline are handled.
  const std::vector<Case> cases = {
      {"", "*.log\n"},           {"a", "a\n*.log\n"},       {"a\n", "a\n*.log\n"},
      {"a\r\n", "a\r\n*.log\n"}, {"a\n\n", "a\n\n*.log\n"}, {"#x", "#x\n*.log\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    TempDir root;
    write_file(root.path() / ".kestlignore", c.before);
    ASSERT_TRUE(add_ignore_pattern(root.path(), "*.log"));
    EXPECT_EQ(read(root.path() / ".kestlignore"), c.after);
  }
}

TEST(IgnoreAdd, EmptyPatternFailsAndWritesNothing) {
  TempDir root;
  // "\t\n" trims to empty as well. The error carries no cause, and the loop never creates the
  // file.
  for (const std::string pattern : {"", "   ", "\t\n"}) {
    const auto added = add_ignore_pattern(root.path(), pattern);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().message(), "Pattern cannot be empty");
    EXPECT_TRUE(added.error().causes().empty());
  }
  EXPECT_FALSE(stdfs::exists(root.path() / ".kestlignore"));
}

TEST(IgnoreAdd, UnreadableFileFailsWithTheOsErrorAsCause) {
  TempDir root;
  // A directory at the file's path passes fs::exists, but reading it fails with the "Is a
  // directory" cause.
  stdfs::create_directory(root.path() / ".kestlignore");
  const auto added = add_ignore_pattern(root.path(), "*.log");
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().message(), "Failed to read .kestlignore");
  EXPECT_EQ(added.error().causes(), std::vector<std::string>{"Is a directory"});
}

TEST(IgnoreAdd, UnwritableFileFailsWithTheOsErrorAsCause) {
  TempDir root;
  // A root that does not exist skips the read, because no file exists there, and then fails at the
  // write with "No such file or directory".
  const auto added = add_ignore_pattern(root.path() / "missing", "*.log");
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().message(), "Failed to write .kestlignore");
  EXPECT_EQ(added.error().causes(), std::vector<std::string>{"No such file or directory"});
}

TEST(IgnoreAdd, ReplacesTheFileAtomicallyLeavingNoTemporaryBehind) {
  TempDir root;
  write_file(root.path() / ".kestlignore", "a\n");
  ::chmod((root.path() / ".kestlignore").c_str(), 0640);
  ASSERT_TRUE(add_ignore_pattern(root.path(), "b"));
  std::vector<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(root.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{".kestlignore"});
  struct stat st {};
  ASSERT_EQ(::stat((root.path() / ".kestlignore").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640U);
}

TEST(IgnoreRemove, MissingFileFails) {
  TempDir root;
  const auto removed = remove_ignore_pattern(root.path(), "*.log");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().message(), ".kestlignore does not exist");
  EXPECT_FALSE(stdfs::exists(root.path() / ".kestlignore"));
}

TEST(IgnoreRemove, AbsentPatternFailsWithTheTrimmedPattern) {
  TempDir root;
  write_file(root.path() / ".kestlignore", "a\nb\n");
  // The message quotes the trimmed pattern, and the file keeps its bytes because no write happens.
  const auto removed = remove_ignore_pattern(root.path(), "  *.tmp ");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().message(), "Pattern '*.tmp' not found in .kestlignore");
  EXPECT_EQ(read(root.path() / ".kestlignore"), "a\nb\n");
}

TEST(IgnoreRemove, RemovesEveryMatchingLineAndKeepsTheOthersUnchanged) {
  struct Case {
    std::string before;
    std::string pattern;
    std::string after;
  };
  // These cases cover a pattern matching twice, including an indented copy, CRLF lines rewritten
  // as LF, blank and comment lines kept, and a file left holding only "\n".
  const std::vector<Case> cases = {
      {"*.log\n", "*.log", ""},
      {"*.log", " *.log ", ""},
      {"a\n*.log\nb\n  *.log  \n", "*.log", "a\nb\n"},
      {"# keep\n  spaced  \n*.log\n\n", "*.log", "# keep\n  spaced  \n\n"},
      {"a\r\n*.log\r\nb\r\n", "*.log", "a\nb\n"},
      {"\n*.log\n", "*.log", "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    TempDir root;
    write_file(root.path() / ".kestlignore", c.before);
    ASSERT_TRUE(remove_ignore_pattern(root.path(), c.pattern));
    EXPECT_EQ(read(root.path() / ".kestlignore"), c.after);
  }
}

TEST(IgnoreRemove, NothingRemovedIsJudgedAgainstTheTrimmedWholeFile) {
  // Lines that only differ from the file in their line endings or surrounding blank lines
  // count as a change: the file is rewritten in the normal form instead of failing.
  struct Case {
    std::string before;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"\na\n", "\na\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    TempDir root;
    write_file(root.path() / ".kestlignore", c.before);
    // "zzz" matches no line in either case, yet both calls succeed and rewrite the file.
    ASSERT_TRUE(remove_ignore_pattern(root.path(), "zzz"));
    EXPECT_EQ(read(root.path() / ".kestlignore"), c.after);
  }
}

TEST(IgnoreRemove, EmptyFileHasNothingToRemove) {
  TempDir root;
  // Both the kept text and the trimmed content are empty, so the empty file counts as unchanged
  // and the pattern is not found.
  write_file(root.path() / ".kestlignore", "");
  const auto removed = remove_ignore_pattern(root.path(), "x");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().message(), "Pattern 'x' not found in .kestlignore");
}

TEST(IgnoreRemove, UnreadableFileFails) {
  TempDir root;
  stdfs::create_directory(root.path() / ".kestlignore");
  const auto removed = remove_ignore_pattern(root.path(), "x");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().message(), "Failed to read .kestlignore");
  EXPECT_EQ(removed.error().causes(), std::vector<std::string>{"Is a directory"});
}

TEST(IgnoreList, ListsTrimmedPatternsInFileOrderWithoutBlanksOrComments) {
  TempDir root;
  // The indented comment is dropped because the "#" test follows trimming. "!keep.log" is listed
  // because only "#" lines are excluded. The last line has no newline and is still listed.
  write_file(root.path() / ".kestlignore",
             "# header\nzeta\n\n  *.log  \r\n   # indented comment\n!keep.log\nalpha");
  const auto patterns = list_ignore_patterns(root.path());
  ASSERT_TRUE(patterns);
  EXPECT_EQ(*patterns, (std::vector<std::string>{"zeta", "*.log", "!keep.log", "alpha"}));
}

TEST(IgnoreList, MissingOrCommentOnlyFileHasNoPatterns) {
  TempDir root;
  // The missing file is checked first, before the comment-only file is written.
  auto patterns = list_ignore_patterns(root.path());
  ASSERT_TRUE(patterns);
  EXPECT_TRUE(patterns->empty());
  write_file(root.path() / ".kestlignore", "# only\n\n  # comments\n");
  patterns = list_ignore_patterns(root.path());
  ASSERT_TRUE(patterns);
  EXPECT_TRUE(patterns->empty());
}

TEST(IgnoreList, UnreadableFileFails) {
  TempDir root;
  stdfs::create_directory(root.path() / ".kestlignore");
  const auto patterns = list_ignore_patterns(root.path());
  ASSERT_FALSE(patterns);
  EXPECT_EQ(patterns.error().message(), "Failed to read .kestlignore");
}

TEST(IgnoreLiteralPattern, EscapesWhatGitWouldReadAsMoreThanTheName) {
  struct Case {
    std::string path;
    std::string pattern;
  };
  // "]" stays unescaped, "!" and "#" away from the start stay as they are, and an inner space is
  // not escaped. Each escaped pattern must then match its own path.
  const std::vector<Case> cases = {
      {"common/.netrc", "common/.netrc"},
      {".ssh", ".ssh"},
      {"profiles/w/a*b?[c]\\d", "profiles/w/a\\*b\\?\\[c]\\\\d"},
      {"!keep", "\\!keep"},
      {"#hash", "\\#hash"},
      {"common/!keep#", "common/!keep#"},
      {"trailing ", "trailing\\ "},
      {"in side", "in side"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(literal_pattern(c.path), c.pattern);
    const GitignoreMatcher matcher = GitignoreMatcher::from_text(c.pattern);
    EXPECT_TRUE(matcher.is_ignored(c.path, false));
  }
}

TEST(IgnorePatternForFile, IgnoresExactlyThatFileInEveryStorage) {
  struct Case {
    std::string rel;
    std::vector<std::string> ignored;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {".bashrc", {".bashrc", "common/.bashrc", "profiles/w/.bashrc"}, {".bashrc2", "common/x"}},
      {".config/git/config",
       {".config/git/config", "common/.config/git/config", "profiles/w/.config/git/config"},
       {"common/.config/git/configs", "common/.config/git", "common/git/config"}},
      {"notes/*.md", {"common/notes/*.md"}, {"common/notes/a.md"}},
      {"[x]?", {"common/[x]?"}, {"common/x1"}},
      {"!keep", {"common/!keep"}, {"common/keep"}},
      {"#hash", {"common/#hash"}, {"common/hash"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    // Each case builds a matcher from one generated pattern line and checks both its ignored and
    // its kept paths against it.
    const GitignoreMatcher matcher = GitignoreMatcher::from_text(pattern_for_file(c.rel));
    for (const auto& path : c.ignored) {
      EXPECT_TRUE(matcher.is_ignored(path, false)) << path;
    }
    for (const auto& path : c.kept) {
      EXPECT_FALSE(matcher.is_ignored(path, false)) << path;
    }
  }
}

}  // namespace
}  // namespace kestl::repo
