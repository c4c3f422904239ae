/*
 * Checks fuzzy_score for which patterns match at all and which of two texts scores higher, that
 * the best alignment rather than the first one is found, and how rank_matches orders and drops
 * texts.
 */
#include "pick/fuzzy.hpp"

#include <gtest/gtest.h>

namespace kestl::pick {
namespace {

TEST(FuzzyScore, MatchesCharactersInOrderIgnoringCase) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // é is matched byte for byte; its capital differs from it in a byte outside A to Z, which fold
  // leaves alone.
  const Case cases[] = {
      {"nvinit", ".config/nvim/init.vim", true},
      {"NVINIT", ".config/nvim/init.vim", true},
      {"vimrc", ".VIMRC", true},
      {"bashrc", ".bashrc", true},
      {".bashrc", ".bashrc", true},
      {"cfg/git", ".config/git/config", true},
      {"tini", "init", false},
      {"rcbash", ".bashrc", false},
      {"xyz", ".bashrc", false},
      {"aa", "a", false},
      {"bashrcc", ".bashrc", false},
      {"a", "", false},
      {"", ".bashrc", true},
      {"é", "café", true},
      {"É", "café", false},  // only ASCII letters fold
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " in " + c.text);
    EXPECT_EQ(fuzzy_score(c.pattern, c.text).has_value(), c.matches);
  }
}

TEST(FuzzyScore, FavoursRunsWordStartsAndShortGaps) {
  struct Case {
    const char* why;
    const char* pattern;
    const char* better;
    const char* worse;
  };
  const Case cases[] = {
      {"abbreviation of path parts", "nvinit", ".config/nvim/init.vim",
       ".local/share/novel/vintage/initial"},
      {"consecutive beats scattered", "abc", "xxabcxx", "xaxbxcx"},
      {"word start beats mid-word", "b", "a/b", "ab"},
      {"each separator starts a word", "c", "a.c", "abc"},
      {"start of the text starts a word", "a", "abc", "bac"},
      {"shorter gap wins", "ac", "abc", "abbbc"},
      {"run at a word start beats a run inside a word", "init", ".config/init.vim", "xinitx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const auto better = fuzzy_score(c.pattern, c.better);
    const auto worse = fuzzy_score(c.pattern, c.worse);
    ASSERT_TRUE(better.has_value());
    ASSERT_TRUE(worse.has_value());
    // Strictly greater: a tie would mean the scoring ignores what the case names.
    EXPECT_GT(*better, *worse);
  }
}

TEST(FuzzyScore, FindsTheBestOfSeveralWaysToMatch) {
  // The first 'a' is mid-word; the greedy choice would miss the run "abc" at the word start.
  EXPECT_EQ(fuzzy_score("abc", "xa/abc"), fuzzy_score("abc", "abc"));
}

TEST(RankMatches, HighestScoreFirstNonMatchesDroppedTiesInListOrder) {
  const std::vector<std::string> keys = {".local/share/novel/vintage/initial", ".bashrc",
                                         ".config/nvim/init.vim", "nvinit"};
  // 'nvinit' scores highest against itself, one run from the start of the text, then as an
  // abbreviation of the nvim path; .bashrc has no 'n' and is dropped.
  EXPECT_EQ(rank_matches("nvinit", keys), (std::vector<std::size_t>{3, 2, 0}));
  const std::vector<std::string> ties = {"b/x", "a/x", "zzz", "c/x"};
  // Each 'x' follows a '/', so the three matching texts tie and stable_sort keeps them in list
  // order; zzz has no 'x'.
  EXPECT_EQ(rank_matches("x", ties), (std::vector<std::size_t>{0, 1, 3}));
  // A pattern that no text contains gives an empty list, not an error.
  EXPECT_EQ(rank_matches("q", ties), (std::vector<std::size_t>{}));
}

}  // namespace
}  // namespace kestl::pick
