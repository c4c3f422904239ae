/*
 * Runs kestl clean. link::clean_storages works on the empty directories under the repository root
 * through the chosen file system and returns those it recorded. That list drives both the report
 * and the commit.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/commit.hpp"
#include "commands/handlers.hpp"
#include "link/clean_storages.hpp"
#include "link/execute.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"
#include "ui/tense.hpp"
#include "util/text.hpp"

namespace kestl::commands {
namespace {

namespace stdfs = std::filesystem;

// Writes one line per directory, then a total worded by tense. For two directories done, it ends
// with a blank line and "Cleaned: 2 empty directories removed"; an empty list gives only "Nothing
// to clean.".
std::string report(const std::vector<stdfs::path>& recorded, ui::Tense tense) {
  const std::string label = tense == ui::Tense::would ? ui::style("Would remove:", ui::k_cyan)
                                                      : ui::style("Removed:", ui::k_green);
  std::string out;
  for (const stdfs::path& dir : recorded) {
    out += "  " + label + " " + text::display_path(dir) + "\n";
  }
  const std::string count = std::to_string(recorded.size());
  if (recorded.empty()) {
    out += ui::style("Nothing to clean.", ui::k_dim) + "\n";
  } else if (tense == ui::Tense::would) {
    out += "\n" + ui::style("Would clean:", ui::k_cyan) + " " + count +
           " empty directories would be removed\n";
  } else {
    out += "\n" + ui::style_bold("Cleaned:", ui::k_green) + " " + count +
           " empty directories removed\n";
  }
  return out;
}

}  // namespace

Result<void> run_clean(const repo::Repo& repo, const CleanCommand& command) {
  const std::unique_ptr<link::FileSystem> files = link::make_file_system(command.dry_run);
  const std::vector<stdfs::path> recorded = link::clean_storages(repo.root, *files);
  // quiet hides only the report; the commit below still happens.
  if (!command.quiet) {
    ui::write_out(report(recorded, files->tense()));
  }
  // With nothing recorded, no commit is attempted.
  if (!recorded.empty()) {
    commit_if_done(repo, *files, "clean " + std::to_string(recorded.size()) + " empty directories");
  }
  return {};
}

}  // namespace kestl::commands
