#include "pick/fuzzy.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace kestl::pick {
namespace {

constexpr int k_match = 16;
// A run of matched characters is what a typed abbreviation usually means, so a consecutive
// match is worth as much again as a match of its own.
constexpr int k_consecutive = 16;
constexpr int k_word_start = 10;
constexpr int k_gap = 1;
// Far below any reachable score, yet safe to add small numbers to.
constexpr int k_none = std::numeric_limits<int>::min() / 2;

char fold(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int word_start_bonus(std::string_view text, std::size_t at) {
  if (at == 0) {
    return k_word_start;
  }
  const char before = text[at - 1];
  return before == '/' || before == '.' || before == '_' || before == '-' ? k_word_start : 0;
}

// The best score to build on when pattern[i] is matched at text[j]: 0 for the first character of
// the pattern; else the run of matches ending right before j, which earns the consecutive bonus,
// or the best match of pattern[i - 1] before j, less its gap.
int score_before(std::size_t i, std::size_t j, const std::vector<int>& ends_here,
                 const std::vector<int>& best_so_far) {
  if (i == 0) {
    return 0;
  }
  if (j == 0) {
    return k_none;
  }
  const int run = ends_here[j - 1] == k_none ? k_none : ends_here[j - 1] + k_consecutive;
  return std::max(run, best_so_far[j - 1]);
}

}  // namespace

std::optional<int> fuzzy_score(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) {
    return 0;
  }
  if (pattern.size() > text.size()) {
    return std::nullopt;
  }
  // ends_here[j]: best score with the pattern so far matched and its last character at text[j].
  // best_so_far[j]: best of ends_here[k] for k <= j, less the gap from k up to j.
  const std::size_t n = text.size();
  std::vector<int> ends_here(n, k_none);
  std::vector<int> best_so_far(n, k_none);
  std::vector<int> next_ends(n);
  std::vector<int> next_best(n);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char wanted = fold(pattern[i]);
    for (std::size_t j = 0; j < n; ++j) {
      int score = k_none;
      if (fold(text[j]) == wanted) {
        const int before = score_before(i, j, ends_here, best_so_far);
        if (before != k_none) {
          score = before + k_match + word_start_bonus(text, j);
        }
      }
      next_ends[j] = score;
      const int carried = j > 0 && next_best[j - 1] != k_none ? next_best[j - 1] - k_gap : k_none;
      next_best[j] = std::max(score, carried);
    }
    std::swap(ends_here, next_ends);
    std::swap(best_so_far, next_best);
  }
  const int best = *std::max_element(ends_here.begin(), ends_here.end());
  return best == k_none ? std::nullopt : std::optional<int>(best);
}

std::vector<std::size_t> rank_matches(std::string_view pattern,
                                      const std::vector<std::string>& texts) {
  std::vector<std::pair<int, std::size_t>> scored;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (const auto score = fuzzy_score(pattern, texts[i])) {
      scored.emplace_back(*score, i);
    }
  }
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::size_t> order;
  order.reserve(scored.size());
  for (const auto& [score, index] : scored) {
    order.push_back(index);
  }
  return order;
}

}  // namespace kestl::pick
