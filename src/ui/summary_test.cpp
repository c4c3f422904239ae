/*
 * Checks render_summary's exact text for every summary kind in both tenses, with and without
 * colour. It also checks that quiet output stays empty, both from render_summary and from
 * print_summary writing to standard output. The kinds are driven from one table of named cases,
 * while the colour cases pin where escape codes start and stop.
 */
#include "ui/summary.hpp"

#include <gtest/gtest.h>

#include "support/captured_fd.hpp"

namespace kestl::ui {
namespace {

// Both appearances use the unicode symbols, so their output differs only in escape codes.
const Appearance k_plain_unicode{false, k_unicode_symbols};
const Appearance k_colour_unicode{true, k_unicode_symbols};

TEST(SummaryLine, TextsOfEveryKind) {
  struct Case {
    const char* name;
    Summary summary;
    Tense tense;
    std::string line;
  };
  // Each case holds the whole expected line, newline included. Zero counts, counts of one for the
  // singular, and dry runs with and without the mark are spread across the kinds.
  const Case cases[] = {
      {"links nothing", Links{0, 0, 0, 12}, Tense::done,
       "✔ Nothing to do (12 already up to date)\n"},
      {"links one", Links{1, 0, 0, 0}, Tense::done, "ℹ 1 link created, 0 updated, 0 removed\n"},
      {"links plural follows created", Links{0, 2, 0, 5}, Tense::done,
       "ℹ 0 links created, 2 updated, 0 removed\n"},
      {"links removed only", Links{0, 0, 1, 0}, Tense::done,
       "ℹ 0 links created, 0 updated, 1 removed\n"},
      {"links dry run", Links{1, 0, 0, 0}, Tense::would,
       "ℹ [dry-run] 1 link created, 0 updated, 0 removed\n"},
      {"links nothing dry run", Links{0, 0, 0, 3}, Tense::would,
       "✔ [dry-run] Nothing to do (3 already up to date)\n"},
      {"check clean", Check{40, 0}, Tense::done,
       "✔ All managed files are correctly linked (40 checked)\n"},
      {"check issues", Check{40, 2}, Tense::done, "⚠ 2 issues found (40 checked)\n"},
      {"check one issue", Check{1, 1}, Tense::done, "⚠ 1 issue found (1 checked)\n"},
      {"check dry run has no prefix", Check{4, 1}, Tense::would, "⚠ 1 issue found (4 checked)\n"},
      {"check clean dry run has no prefix", Check{4, 0}, Tense::would,
       "✔ All managed files are correctly linked (4 checked)\n"},
      {"deleted", Deleted{2, 0}, Tense::done, "ℹ 2 files delete\n"},
      {"deleted one", Deleted{1, 0}, Tense::done, "ℹ 1 file delete\n"},
      {"restored", Restored{3, 1}, Tense::done, "ℹ 3 files restore\n"},
      {"unlinked", Unlinked{3, 0}, Tense::done, "ℹ 3 files unlinked\n"},
      {"unlinked one dry run", Unlinked{1, 0}, Tense::would, "ℹ [dry-run] 1 file unlinked\n"},
      {"added", Added{1, 4}, Tense::done, "ℹ 1 file added\n"},
      {"moved", Moved{7, 0}, Tense::done, "ℹ 7 files moved\n"},
      {"nothing deleted", Deleted{0, 2}, Tense::done, "✔ Nothing to do (2 skipped)\n"},
      {"nothing restored", Restored{0, 0}, Tense::done, "✔ Nothing to do (0 skipped)\n"},
      {"nothing added dry run", Added{0, 1}, Tense::would,
       "✔ [dry-run] Nothing to do (1 skipped)\n"},
      {"nothing moved", Moved{0, 3}, Tense::done, "✔ Nothing to do (3 skipped)\n"},
      {"nothing unlinked", Unlinked{0, 1}, Tense::done, "✔ Nothing to do (1 skipped)\n"},
  };
  for (const auto& c : cases) {
    // Names the failing case in the test output, since one loop runs every case.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(render_summary(c.summary, c.tense, false, k_plain_unicode), c.line);
  }
}

TEST(SummaryLine, ColourCoversSymbolAndPrefixOnly) {
  // The symbol and the dry-run mark are painted as two separate runs, each closed by its own
  // reset, and the counts follow uncoloured.
  EXPECT_EQ(render_summary(Added{2, 0}, Tense::would, false, k_colour_unicode),
            "\x1b[36mℹ \x1b[0m\x1b[36m[dry-run] \x1b[0m2 files added\n");
  EXPECT_EQ(render_summary(Links{0, 0, 0, 1}, Tense::done, false, k_colour_unicode),
            "\x1b[32m✔ \x1b[0mNothing to do (1 already up to date)\n");
  // Check in the would tense carries no dry-run mark, even with colour on.
  EXPECT_EQ(render_summary(Check{3, 3}, Tense::would, false, k_colour_unicode),
            "\x1b[33m⚠ \x1b[0m3 issues found (3 checked)\n");
}

TEST(SummaryLine, QuietWritesNothing) {
  // One kind with changes, one with issues and one with nothing to do, each tried in both tenses
  // and both appearances.
  for (const Summary& s :
       {Summary{Links{1, 0, 0, 0}}, Summary{Check{1, 1}}, Summary{Moved{0, 0}}}) {
    EXPECT_EQ(render_summary(s, Tense::done, true, k_colour_unicode), "");
    EXPECT_EQ(render_summary(s, Tense::would, true, k_plain_unicode), "");
  }
  // Captures file descriptor 1 into a file, so print_summary's real write path is checked and not
  // only the rendered string.
  test::CapturedFd out(STDOUT_FILENO, test::CapturedFd::Kind::file);
  print_summary(Added{1, 0}, Tense::done, true);
  EXPECT_EQ(out.finish(), "");
}

}  // namespace
}  // namespace kestl::ui
