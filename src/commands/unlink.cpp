/*
 * Unlinks chosen repository files by passing the shared target runner this command's prompts, an
 * unlink plan rooted at HOME, a progress word and a summary builder.
 */
#include <cstddef>
#include <utility>

#include "commands/handlers.hpp"
#include "commands/targets/chosen_files.hpp"
#include "link/plan.hpp"
#include "ui/summary.hpp"

namespace kestl::commands {

Result<void> run_unlink(const repo::Repo& repo, const UnlinkCommand& command) {
  // The plan lambda captures `repo` by reference, which holds only while this call lasts.
  return run_on_targets(
      repo, command,
      {.wording = {.all_question = "Unlink (remove symlinks only) all files from the repository "
                                   "recursively? [y/N]:",
                   .action = "Unlink (remove symlinks only)",
                   .picker_title = "Select a file to unlink:"},
       .plan = [&](auto files) { return link::plan_unlink(repo.home, std::move(files)); },
       .doing = "Unlinking",
       .summary = [](std::size_t count, std::size_t skipped) -> ui::Summary {
         // Both counts go into ui::Unlinked in the order the runner supplies them.
         return ui::Unlinked{count, skipped};
       }});
}

}  // namespace kestl::commands
