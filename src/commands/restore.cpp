#include <utility>

#include "commands/handlers.hpp"
#include "commands/support/targets_command.hpp"
#include "link/executor.hpp"
#include "ui/summary.hpp"

namespace kestl::commands {

Result<void> run_restore(const repo::Repo& repo, const RestoreCommand& command) {
  static constexpr TargetsWording k_wording{
      .all_question = "Restore (restore to HOME) all files from the repository recursively? [y/N]:",
      .action = "Restore (restore to HOME)",
      .picker_title = "Select a file\n-------------\n",
  };
  KESTL_TRY_ASSIGN(ChosenFiles chosen, choose_files(repo, command, k_wording));
  KESTL_TRY_ASSIGN(const link::ExecutionResult done,
                   link::run_restore(repo, std::move(chosen.files), command.dry_run));
  report_and_commit(repo, done, ui::Restored{done.count, done.skipped}, "restore " + chosen.label,
                    command);
  return {};
}

}  // namespace kestl::commands
