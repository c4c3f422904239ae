/*
 * Tests visible_width, the padding helpers and the action table against exact expected text. The
 * cases cover widths around escape sequences and UTF-8, the shared column width, and label
 * dressing for every known label. Each label is tried in a colour-unicode and a plain-ASCII
 * appearance. Empty and quiet tables are covered, as is the real write to standard output under a
 * pinned environment.
 */
#include "ui/table.hpp"

#include <gtest/gtest.h>

#include "support/captured_fd.hpp"
#include "support/scoped_env.hpp"

namespace kestl::ui {
namespace {

// The two appearances differ in both colour and symbol set, so each case checks both changes at
// once.
const Appearance k_colour_unicode{true, k_unicode_symbols};
const Appearance k_plain_ascii{false, k_ascii_symbols};

TEST(VisibleWidth, CountsCodePointsOutsideCsiSequences) {
  struct Case {
    std::string text;
    std::size_t width;
  };
  // Widths count code points, not display cells or bytes; a stray or cut UTF-8 byte counts as one,
  // just like a lone ESC.
  const Case cases[] = {
      {"", 0},
      {"ACTION", 6},
      {"\x1b[32m✔ Created\x1b[0m", 9},
      {"\x1b[1;38;5;208mX\x1b[0m", 1},
      {"a\x1b"
       "b",
       3},                    // a lone ESC counts as one character
      {"a\x1b", 2},           // also at the end
      {"ab\x1b[12", 2},       // an unterminated sequence runs to the end
      {"\x1b[\x1b[31mx", 4},  // the first final byte is the second "[", so "31mx" stays
      {"日本語", 3},          // wide characters count one each
      {"café/x", 6},
      {"a\xC3", 2},      // an ill-formed byte counts as one
      {"\xE2\x9C!", 3},  // and so does each byte of a cut sequence
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(visible_width(c.text), c.width);
  }
}

TEST(PadToWidth, PadsByVisibleWidthAndNeverTruncates) {
  // Padding goes by visible width, so escape codes add no spaces, and text at or over the width
  // comes back unchanged.
  EXPECT_EQ(pad_to_width("ab", 5), "ab   ");
  EXPECT_EQ(pad_to_width("\x1b[31mab\x1b[0m", 4), "\x1b[31mab\x1b[0m  ");
  EXPECT_EQ(pad_to_width("abcdef", 3), "abcdef");
  EXPECT_EQ(pad_to_width("abc", 3), "abc");
}

TEST(ActionTable, ColumnsShareTheWidestLabelPlusThree) {
  const std::vector<ActionRow> rows{{"Created", ".bashrc"}, {"Would add", ".config/nvim/init.lua"}};
  // "✔ Created" is 9 wide, so both columns are 12 wide. The longer target gets no padding, and the
  // Would label stays plain.
  EXPECT_EQ(render_action_table(rows, false, k_colour_unicode),
            "\n"
            "ACTION      TARGET      \n"
            "\x1b[32m✔ Created\x1b[0m   .bashrc     \n"
            "Would add   .config/nvim/init.lua\n"
            "\n");
}

TEST(ActionTable, RowsSharingOneLabelReadAsRowsEachCarryingIt) {
  const SameActionRows batch{"Restored", {".bashrc", ".config/nvim/init.lua"}};
  const std::vector<ActionRow> rows{{"Restored", ".bashrc"}, {"Restored", ".config/nvim/init.lua"}};
  // The batch form and the per-row form must render identically, whether quiet or not.
  for (const bool quiet : {false, true}) {
    EXPECT_EQ(render_action_table(batch, quiet, k_colour_unicode),
              render_action_table(rows, quiet, k_colour_unicode));
  }
  // An empty batch still writes its single leading newline.
  EXPECT_EQ(render_action_table(SameActionRows{"Restored", {}}, false, k_plain_ascii), "\n");
}

TEST(ActionTable, HeaderWidthComesFromActionWhenLabelsAreShort) {
  const std::vector<ActionRow> rows{{"Add", "a"}};
  // With labels shorter than ACTION, the column width is 6 + 3 = 9.
  EXPECT_EQ(render_action_table(rows, false, k_plain_ascii),
            "\n"
            "ACTION   TARGET   \n"
            "Add      a        \n"
            "\n");
}

TEST(ActionTable, DisplayLabels) {
  struct Case {
    std::string label;
    std::string colour_unicode;
    std::string plain_ascii;
  };
  const Case cases[] = {
      {"\x1b[35mCustom\x1b[0m", "\x1b[35mCustom\x1b[0m", "\x1b[35mCustom\x1b[0m"},
      {"Add", "\x1b[0mAdd\x1b[0m", "Add"},
      {"Would remove", "Would remove", "Would remove"},
      {"Would", "Would", "Would"},
      {"Created", "\x1b[32m✔ Created\x1b[0m", "* Created"},
      {"Updated", "\x1b[32m✔ Updated\x1b[0m", "* Updated"},
      {"Restored", "\x1b[32m✔ Restored\x1b[0m", "* Restored"},
      {"Broken", "\x1b[31m✖ Broken\x1b[0m", "x Broken"},
      {"Deleted", "\x1b[31m✖ Deleted\x1b[0m", "x Deleted"},
      {"Removed", "\x1b[31m✖ Removed\x1b[0m", "x Removed"},
      {"Missing", "\x1b[31m✖ Missing\x1b[0m", "x Missing"},
      {"Unlinked", "\x1b[33m⚠ Unlinked\x1b[0m", "! Unlinked"},
      {"Conflict", "\x1b[33m⚠ Conflict\x1b[0m", "! Conflict"},
      {"Unexpected", "\x1b[33m⚠ Unexpected\x1b[0m", "! Unexpected"},
      {"Linked", "\x1b[0mLinked\x1b[0m", "Linked"},
      {"created", "\x1b[0mcreated\x1b[0m", "created"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (const auto& [look, expected] :
         {std::pair{k_colour_unicode, c.colour_unicode}, std::pair{k_plain_ascii, c.plain_ascii}}) {
      // Renders each label in a one-row table, so it is checked as dressed in place.
      const std::string table = render_action_table({{c.label, "t"}}, false, look);
      // Skips the leading empty line and the header: searching from index 1 finds the header's
      // newline.
      const std::string row = table.substr(table.find('\n', 1) + 1);
      EXPECT_EQ(row.substr(0, expected.size()), expected);
      // Checks the row's width from outside. The label is padded to max(6, its width) + 3 and the
      // one-letter target to the same width, hence the factor of two: "✔ Created" gives 2 * 12 =
      // 24.
      EXPECT_EQ(visible_width(row.substr(0, row.find('\n'))),
                2 * (std::max<std::size_t>(6, visible_width(expected)) + 3));
    }
  }
}

TEST(ActionTable, EmptyOrQuietWritesOneEmptyLine) {
  const std::vector<ActionRow> none;
  const std::vector<ActionRow> rows{{"Created", ".bashrc"}};
  EXPECT_EQ(render_action_table(none, false, k_colour_unicode), "\n");
  EXPECT_EQ(render_action_table(rows, true, k_colour_unicode), "\n");
  EXPECT_EQ(render_action_table(none, true, k_plain_ascii), "\n");
}

TEST(ActionTable, PrintWritesToStandardOutput) {
  // Pins the environment the current appearance is read from; with output captured to a file, the
  // expected text has ASCII symbols and no escape codes.
  test::ScopedEnv no_color("NO_COLOR", std::nullopt);
  test::ScopedEnv lc_all("LC_ALL", "C");
  test::ScopedEnv lc_ctype("LC_CTYPE", std::nullopt);
  test::ScopedEnv lang("LANG", std::nullopt);
  test::CapturedFd out(STDOUT_FILENO, test::CapturedFd::Kind::file);
  const std::vector<ActionRow> rows{{"Deleted", "x"}};
  print_action_table(rows, false);
  print_action_table(rows, true);
  // The final newline comes from the quiet call, which still writes its one empty line.
  EXPECT_EQ(out.finish(), "\nACTION      TARGET      \nx Deleted   x           \n\n\n");
}

}  // namespace
}  // namespace kestl::ui
