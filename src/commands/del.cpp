#include <string>
#include <utility>
#include <vector>

#include "commands/handlers.hpp"
#include "commands/targets/chosen_files.hpp"
#include "link/execute.hpp"
#include "link/plan.hpp"
#include "ui/summary.hpp"

namespace kestl::commands {

Result<void> run_del(const repo::Repo& repo, const DelCommand& command) {
  static constexpr TargetsWording k_wording{
      .all_question = "DELETE all files from the repository recursively (dangerous)? [y/N]:",
      .action = "DELETE",
      .picker_title = "Select a file\n-------------\n",
      .all_storages = true,
  };
  const TargetsCommand targets{
      .targets = command.target ? std::vector{*command.target} : std::vector<std::string>{},
      .profile = command.profile,
      .all = command.all,
      .quiet = command.quiet,
      .force = command.force,
  };
  KESTL_TRY_ASSIGN(ChosenFiles chosen, choose_files(repo, targets, k_wording));
  KESTL_TRY_ASSIGN(link::Plan plan,
                   link::plan_delete(repo.home, std::move(chosen.files), command.purge));
  const auto files = link::make_file_system(command.dry_run);
  KESTL_TRY_ASSIGN(const link::ExecutionResult done,
                   link::execute_plan(std::move(plan), *files, repo, "Deleting", command.quiet));
  report_and_commit(repo, *files, done, ui::Deleted{done.count, done.skipped},
                    "delete " + chosen.label, targets);
  return {};
}

}  // namespace kestl::commands
