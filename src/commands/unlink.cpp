#include "commands/handlers.hpp"
#include "commands/support/targets_command.hpp"
#include "link/executor.hpp"

namespace kestl::commands {

Result<void> run_unlink(const repo::Repo& repo, const UnlinkCommand& command) {
  static constexpr TargetsWording k_wording{
      .all_question =
          "Unlink (remove symlinks only) all files from the repository recursively? [y/N]:",
      .action = "Unlink (remove symlinks only)",
      .picker_title = "Select a file to unlink:",
  };
  KESTL_TRY_ASSIGN(const ChosenFiles chosen, choose_files(repo, command, k_wording));
  KESTL_TRY(link::run_unlink(repo.home, chosen.files, command.dry_run, command.quiet));
  return {};
}

}  // namespace kestl::commands
