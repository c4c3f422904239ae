#include "ui/progress.hpp"

#include <gtest/gtest.h>

// The indicator itself is watched on a pseudo-terminal by the end-to-end tests; these are its
// pure parts.

namespace kestl::ui {
namespace {

using std::chrono::milliseconds;

TEST(DrawPacer, WaitsForTheDelayThenKeepsToTheInterval) {
  const DrawPacer::Clock::time_point start{};
  DrawPacer pacer(start, milliseconds(300), milliseconds(66));
  struct Step {
    int at_ms;
    bool due;
  };
  const Step steps[] = {
      {0, false},   {299, false},  // quick work shows nothing
      {300, true},                 // the first draw once the delay is over
      {301, false}, {365, false},  // then not again within the interval
      {366, true},  {500, true},   // a late step draws at once, and the interval restarts there
      {565, false}, {566, true},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(pacer.due(start + milliseconds(step.at_ms)), step.due) << step.at_ms << " ms";
  }
}

TEST(DrawPacer, NoDelayDrawsAtOnce) {
  const DrawPacer::Clock::time_point start{};
  DrawPacer pacer(start, milliseconds(0), milliseconds(66));
  EXPECT_TRUE(pacer.due(start));
  EXPECT_FALSE(pacer.due(start + milliseconds(10)));
}

TEST(ProgressLine, FitsTheLineIntoTheTerminal) {
  struct Case {
    const char* name;
    std::string_view item;
    int columns;
    std::string line;
  };
  const Case cases[] = {
      {"fits", ".bashrc", 80, "Linking 12/345 .bashrc"},
      {"no item", "", 80, "Linking 12/345"},
      {"exactly one column to spare", ".config/a", 25, "Linking 12/345 .config/a"},
      {"long item loses its front", ".config/nvim/init.lua", 25, "Linking 12/345 …init.lua"},
      {"multi-byte code points count once", "répertoire/été", 25, "Linking 12/345 …oire/été"},
      {"control characters show as ?", "a\nb\x1b[31m", 80, "Linking 12/345 a?b?[31m"},
      {"ill-formed bytes are replaced", "a\xff", 80, "Linking 12/345 a\xEF\xBF\xBD"},
      {"no room for the item", ".bashrc", 17, "Linking 12/345"},
      {"not even room for the count", ".bashrc", 10, "Linking 1"},
      {"no width at all", ".bashrc", 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progress_line("Linking", 12, 345, c.item, c.columns), c.line) << c.name;
  }
}

}  // namespace
}  // namespace kestl::ui
