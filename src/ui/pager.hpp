#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Long output shown a screen at a time, through the user's pager when there is a terminal.
namespace kestl::ui {

// The pager's argument vector: PAGER's value split at runs of whitespace (no quoting) when
// it is set, valid UTF-8 and not blank; otherwise less -RFX. `pager` holds the raw bytes.
std::vector<std::string> pager_command(const std::optional<std::string>& pager);

// Shows the whole text through the pager when standard output is a terminal, else writes it
// to standard output unchanged. When the pager cannot start, does not take all the text or
// exits unsuccessfully, the text is written to standard output instead. Never fails.
void show_in_pager(std::string_view text);

}  // namespace kestl::ui
