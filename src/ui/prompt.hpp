#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

// Everything kestl asks the user: typed answers, a choice from a list, a file from the desktop's
// dialog and the yes/no confirmation.
namespace kestl::ui {

// Asks "{prompt}: " on standard output and returns the answer as typed, the empty answer included.
// The answered question stays on screen as "{prompt}: {answer}". Fails with "Standard input is not
// a terminal" without asking, or with "Input ended before an answer was given".
Result<std::string> ask_text(std::string_view prompt);
// Asks "{prompt} [{default_value}]: "; an empty answer gives `default_value`. Fails as ask_text.
Result<std::string> ask_text(std::string_view prompt, std::string_view default_value);
// Asks "{prompt}: " until the answer is not empty, showing "error: {message}" after an empty
// one; the message is gone once an answer is accepted. Fails as ask_text.
Result<std::string> ask_required_text(std::string_view prompt, std::string_view message);
// Asks "{prompt}: " until the answer is not blank, printing "Value cannot be empty." in yellow
// after a blank one, and returns the answer trimmed. Fails as ask_text.
Result<std::string> ask_non_blank_text(std::string_view prompt);

// A name argument of rename-like commands: the given text trimmed when it is not blank, else the
// answer to ask_non_blank_text(prompt).
Result<std::string> given_or_asked_name(const std::optional<std::string>& given,
                                        std::string_view prompt);

// Shows "{prompt}:" and below it as many of the items as fit on the screen, "> " before the
// highlighted one and two spaces before the others; the arrow keys move (wrapping around at the
// ends), Enter chooses. Returns the chosen index. Esc, or Ctrl+C when it arrives as a key, gives
// Error::cancelled(); Ctrl+C as a signal ends the process with status 130 through
// install_interrupt_handler(), which this installs. Fails when `items` is empty, standard input or
// output is not a terminal, or reading a key fails. Leaves nothing of the list on the screen.
Result<std::size_t> select_item(std::string_view prompt, const std::vector<std::string>& items,
                                std::size_t highlighted = 0);

// Whether DISPLAY, or else WAYLAND_DISPLAY, is set to a valid UTF-8 value (the empty one included).
bool has_graphical_display();
// Whether a native open-file dialog program (zenity or kdialog) is on PATH.
bool file_dialog_available();
// Lets the user choose one file in the desktop's open-file dialog (zenity, else kdialog), starting
// in `directory`, and returns its path as the dialog reports it. A dismissed dialog gives
// Error::cancelled(); a dialog that cannot start or fails otherwise gives an error.
Result<std::string> choose_file_in_dialog(const std::filesystem::path& directory);
// The same dialog letting the user choose several files; returns their paths in the dialog's
// order, never none. Ends like choose_file_in_dialog.
Result<std::vector<std::string>> choose_files_in_dialog(const std::filesystem::path& directory);

// Succeeds at once with `assume_yes`. Otherwise writes `prompt` to standard output without a
// newline, reads one line from standard input (terminal or not) and succeeds when it is "y" or
// "yes" in any case once trimmed; any other answer, end of input included, fails with "Aborted".
// A read error is returned.
Result<void> ask_confirmation(std::string_view prompt, bool assume_yes);

}  // namespace kestl::ui
