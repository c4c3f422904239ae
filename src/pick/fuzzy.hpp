#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The matching behind the picker's search, so that a few typed letters find a file among many.
namespace kestl::pick {

// The score of the best way to find the characters of `pattern` in order in `text`, ASCII letters
// compared without case: each match scores, more when it directly follows the previous one or
// starts a word (at the start of the text or after '/', '.', '_' or '-'), and every text character
// skipped between two matches costs a little. Nothing when `pattern` is not a subsequence of
// `text`; an empty pattern scores 0.
std::optional<int> fuzzy_score(std::string_view pattern, std::string_view text);

// The indices of the texts `pattern` matches, highest score first; equal scores keep list order.
std::vector<std::size_t> rank_matches(std::string_view pattern,
                                      const std::vector<std::string>& texts);

}  // namespace kestl::pick
