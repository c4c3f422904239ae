#include <utility>

#include "commands/handlers.hpp"
#include "commands/targets/chosen_files.hpp"
#include "link/execute.hpp"
#include "link/plan.hpp"
#include "ui/summary.hpp"

namespace kestl::commands {

Result<void> run_unlink(const repo::Repo& repo, const UnlinkCommand& command) {
  static constexpr TargetsWording k_wording{
      .all_question =
          "Unlink (remove symlinks only) all files from the repository recursively? [y/N]:",
      .action = "Unlink (remove symlinks only)",
      .picker_title = "Select a file to unlink:",
  };
  KESTL_TRY_ASSIGN(ChosenFiles chosen, choose_files(repo, command, k_wording));
  KESTL_TRY_ASSIGN(link::Plan plan, link::plan_unlink(repo.home, std::move(chosen.files)));
  const auto files = link::make_file_system(command.dry_run);
  KESTL_TRY_ASSIGN(const link::ExecutionResult done,
                   link::execute_plan(std::move(plan), *files, repo, "Unlinking", command.quiet));
  report(*files, done, ui::Unlinked{done.count, done.skipped}, command);
  return {};
}

}  // namespace kestl::commands
