#include "commands/handlers.hpp"
#include "git/runner.hpp"
#include "ui/print.hpp"

namespace kestl::commands {

Result<void> run_git(const repo::Repo& repo, const GitCommand& /*command*/) {
  // Whether anything changed is all this run decides; what git says is shown by the next one.
  KESTL_TRY_ASSIGN(const process::ProcessResult porcelain,
                   git::run_scoped(repo.root, {"status", "--porcelain"}));
  if (porcelain.out.empty()) {
    ui::print_success("Nothing to commit, working tree clean.");
    return {};
  }
  ui::print_info("Some files below are not tracked by kestl\n");
  KESTL_TRY(git::run_scoped(repo.root, {"status"}, process::Stdio::inherit));
  return {};
}

}  // namespace kestl::commands
