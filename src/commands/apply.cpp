#include "link/apply.hpp"

#include "commands/handlers.hpp"

namespace kestl::commands {

Result<void> run_apply(const repo::Repo& repo, const ApplyCommand& command) {
  link::Workspace workspace(repo);
  return link::apply_links(workspace, link::ApplyOptions{.check = command.check,
                                                         .dry_run = command.dry_run,
                                                         .force = command.force,
                                                         .verbose = command.verbose,
                                                         .quiet = command.quiet});
}

}  // namespace kestl::commands
