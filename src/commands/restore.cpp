#include <utility>

#include "commands/handlers.hpp"
#include "commands/targets/chosen_files.hpp"
#include "link/execute.hpp"
#include "link/plan.hpp"
#include "ui/summary.hpp"

namespace kestl::commands {

Result<void> run_restore(const repo::Repo& repo, const RestoreCommand& command) {
  static constexpr TargetsWording k_wording{
      .all_question = "Restore (restore to HOME) all files from the repository recursively? [y/N]:",
      .action = "Restore (restore to HOME)",
      .picker_title = "Select a file\n-------------\n",
  };
  KESTL_TRY_ASSIGN(ChosenFiles chosen, choose_files(repo, command, k_wording));
  KESTL_TRY_ASSIGN(link::Plan plan, link::plan_restore(repo.home, std::move(chosen.files)));
  const auto files = link::make_file_system(command.dry_run);
  KESTL_TRY_ASSIGN(const link::ExecutionResult done,
                   link::execute_plan(std::move(plan), *files, repo, "Restoring", command.quiet));
  report_and_commit(repo, *files, done, ui::Restored{done.count, done.skipped},
                    "restore " + chosen.label, command);
  return {};
}

}  // namespace kestl::commands
