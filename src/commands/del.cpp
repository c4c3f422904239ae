/*
 * Runs `kestl del` by recasting its options as a TargetsCommand and passing them to
 * run_on_targets. The delete-specific parts are handed along with them: the wording, a plan built
 * by link::plan_delete, a Deleted summary and the commit verb.
 */
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "commands/handlers.hpp"
#include "commands/targets/chosen_files.hpp"
#include "link/plan.hpp"
#include "ui/summary.hpp"

namespace kestl::commands {

Result<void> run_del(const repo::Repo& repo, const DelCommand& command) {
  // A DelCommand carries at most one target, so it becomes a one-element list, or an empty list
  // when none was given.
  const TargetsCommand targets{
      .targets = command.target ? std::vector{*command.target} : std::vector<std::string>{},
      .profile = command.profile,
      .all = command.all,
      .dry_run = command.dry_run,
      .quiet = command.quiet,
      .force = command.force,
  };
  return run_on_targets(
      repo, targets,
      {.wording = {.all_question =
                       "DELETE all files from the repository recursively (dangerous)? [y/N]:",
                   .action = "DELETE",
                   .picker_title = "Select a file\n-------------\n",
                   .all_storages = true},
       .plan =
           [&](auto files) {
             // The purge flag travels with HOME and the chosen files into the delete plan.
             return link::plan_delete(repo.home, std::move(files), command.purge);
           },
       .doing = "Deleting",
       .summary = [](std::size_t count, std::size_t skipped) -> ui::Summary {
         return ui::Deleted{count, skipped};
       },
       .commit_verb = "delete"});
}

}  // namespace kestl::commands
