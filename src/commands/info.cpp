/*
 * Serves the info sub-commands: the licence text, read from the first known install location that
 * exists and shown in a pager, or a coloured credits block built from the constants below and the
 * build's version and commit macros.
 */
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "commands/handlers.hpp"
#include "ui/pager.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"
#include "util/fs.hpp"
#include "util/overloaded.hpp"

namespace kestl::commands {
namespace {

namespace stdfs = std::filesystem;

// The project's own addresses and names, shown by the credits and the licence error.
constexpr std::string_view k_website = "https://kestl.dev/";
// This text and the maintainer text below are printed verbatim in the credits.
constexpr std::string_view k_author = "The kestl developers <https://kestl.dev/>";
constexpr std::string_view k_maintainer = "The kestl developers <https://kestl.dev/>";
constexpr std::string_view k_repository = "https://kestl.dev/source";
constexpr std::string_view k_licence = "MIT";
constexpr std::string_view k_notice = "Copyright (c) 2026 The kestl developers";

// Where `make install` and distribution packages put the licence, in the order looked at.
constexpr std::array<std::string_view, 2> k_licence_files = {
    "/usr/share/licenses/kestl/LICENSE", "/usr/local/share/licenses/kestl/LICENSE"};

// Locations are tried in the order of k_licence_files, and the first one that exists wins.
Result<void> show_licence() {
  for (const std::string_view file : k_licence_files) {
    if (fs::exists(stdfs::path(file))) {
      // A licence file that exists but cannot be read ends the command with that error instead of
      // falling through to the next location.
      KESTL_TRY_ASSIGN(const std::string text, fs::read_text(file));
      ui::show_in_pager(text);
      return {};
    }
  }
  // This error is reached only when none of the locations exists.
  return Error("License file not found.\nSee: " + std::string(k_website) + "kestl/license/");
}

std::string credits() {
  // The 55-dash rule frames the notice and homepage lines at the end of the block.
  const std::string rule(55, '-');
  const auto label = [](std::string_view text) { return ui::paint(text, ui::k_cyan); };
  const auto bold = [](std::string_view text) { return ui::paint(text, ui::k_bold); };
  // KESTL_VERSION, KESTL_COMMIT and KESTL_COMMIT_DATE come from the build and must expand to text
  // that can be appended to a std::string. The name is painted twice, in magenta and then in bold.
  return "\n" + ui::paint(ui::paint("Kestl", ui::k_magenta), ui::k_bold) + " - " + bold("Version") +
         " " + KESTL_VERSION + "\n\n" + label("Credits") + ":\n  * " + bold("Authors") +
         ":\n    - " + std::string(k_author) + "\n  * " + bold("Maintainer") + ": " +
         std::string(k_maintainer) + "\n\n" + label("Repository") + ": " +
         std::string(k_repository) + "\n" + label("License") + ": " + std::string(k_licence) +
         "\n" + label("Commit") + ": " + KESTL_COMMIT + "\n" + label("Last update") + ": " +
         KESTL_COMMIT_DATE + "\n\n" + rule + "\n" + bold(k_notice) + "\n" + label("Homepage") +
         ": " + std::string(k_website) + "\n" + rule + "\n";
}

}  // namespace

// Each alternative of the action maps to one lambda, and all of them must return Result<void>.
Result<void> run_info(const repo::Repo& /*repo*/, const InfoCommand& command) {
  return std::visit(Overloaded{
                        [](const InfoCommand::License&) { return show_licence(); },
                        [](const InfoCommand::Credits&) -> Result<void> {
                          ui::write_out(credits());
                          return {};
                        },
                    },
                    command.action);
}

}  // namespace kestl::commands
