/*
 * Checks render_man_page two ways. The first compares exact roff fragments from a small hand-built
 * grammar whose texts hold a backslash, hyphens and lines roff would read as control lines. The
 * second renders the full command_tree through man, so any formatting warning fails the test.
 */
#include "cli/manpage.hpp"

#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "util/process.hpp"

namespace kestl::cli {
namespace {

TEST(ManPage, EscapesWhatRoffWouldReadAsRequestsOrEscapes) {
  ArgSpec all;
  all.long_name = "all";
  all.help = "Every one";
  CommandSpec odd;
  odd.name = "odd";
  odd.about = "Has a back\\slash and -dashes";
  odd.after_help = ".starts like a request\n'this too\n  kestl odd --all\n";
  odd.args.push_back(all);
  CommandSpec root;
  root.name = "kestl";
  root.about = "Manage dotfiles";
  root.subcommands.push_back(odd);
  const std::string page = render_man_page(root, "1.2.3", "2026-12-13");
  // The header upper-cases the name and escapes each hyphen as \-, so the date 2026-12-13 becomes
  // 2026\-12\-13. In the about text a backslash becomes \e in the same way.
  EXPECT_TRUE(
      page.starts_with(".TH KESTL 1 \"2026\\-12\\-13\" \"kestl 1.2.3\" \"User Commands\"\n"))
      << page;
  EXPECT_NE(page.find(".SS \"kestl odd\"\nHas a back\\eslash and \\-dashes\n"), std::string::npos)
      << page;
  // after_help goes out unfilled between .nf and .fi. Lines opening with '.' or ''' get the
  // zero-width \& in front, so roff prints them instead of reading them as requests.
  EXPECT_NE(page.find(".nf\n\\&.starts like a request\n\\&'this too\n  kestl odd \\-\\-all\n.fi\n"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find(".TP\n.B \\-\\-all\nEvery one\n"), std::string::npos) << page;
}

TEST(ManPage, TheWholeGrammarFormatsWithoutAWarningFromMan) {
  test::TempDir dir;
  const std::filesystem::path file = dir.path() / "kestl.1";
  test::write_file(file, render_man_page(command_tree(), program_version(), "2026-12-13"));
  // MANWIDTH fixes the line width so the output doesn't depend on a terminal. With --warnings any
  // complaint lands in err, which must stay empty.
  const Result<process::ProcessResult> shown = process::run(
      {.argv = {"man", "--warnings", "-l", file.string()},
       .env = {{"MANWIDTH", "100"}, {"LANG", "C.UTF-8"}, {"MAN_KEEP_FORMATTING", ""}}});
  ASSERT_TRUE(shown) << shown.error().message();
  EXPECT_EQ(shown->exit_code, 0);
  EXPECT_EQ(shown->err, "");
  for (const char* expected : {"kestl profile add", "kestl secret decrypt", "--to <TO>",
                               "EXIT STATUS", "kestl add .config/nvim/"}) {
    EXPECT_NE(shown->out.find(expected), std::string::npos) << expected;
  }
}

}  // namespace
}  // namespace kestl::cli
