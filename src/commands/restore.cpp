/*
 * Restores files from the repository to HOME by giving the shared target runner its prompts, a
 * planner built on link::plan_restore, a progress label, a summary and the commit verb.
 */
#include <cstddef>
#include <utility>

#include "commands/handlers.hpp"
#include "commands/targets/chosen_files.hpp"
#include "link/plan.hpp"
#include "ui/summary.hpp"

namespace kestl::commands {

Result<void> run_restore(const repo::Repo& repo, const RestoreCommand& command) {
  // The plan lambda captures repo by reference and uses its HOME as the destination for the chosen
  // files.
  return run_on_targets(
      repo, command,
      {.wording = {.all_question = "Restore (restore to HOME) all files from the repository "
                                   "recursively? [y/N]:",
                   .action = "Restore (restore to HOME)",
                   .picker_title = "Select a file\n-------------\n"},
       .plan = [&](auto files) { return link::plan_restore(repo.home, std::move(files)); },
       .doing = "Restoring",
       .summary = [](std::size_t count, std::size_t skipped) -> ui::Summary {
         // The summary carries both counts, restored files and skipped ones.
         return ui::Restored{count, skipped};
       },
       .commit_verb = "restore"});
}

}  // namespace kestl::commands
