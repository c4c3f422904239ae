#pragma once

// Whether a report speaks of changes made or of changes only planned. A dry run prints the rows
// and lines of the real run in the second tense, so that the two differ in nothing else.

#include <string_view>

namespace kestl::ui {

// The tense of a report: what was done ("Created"), or what would be done ("Would create").
enum class Tense { done, would };

// `done` in the done tense, `would` in the would tense.
constexpr std::string_view in_tense(Tense tense, std::string_view done, std::string_view would) {
  return tense == Tense::done ? done : would;
}

}  // namespace kestl::ui
