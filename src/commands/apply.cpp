/*
 * Runs kestl apply by passing the command's flags to link::apply_links over a fresh Workspace.
 */
#include "link/apply.hpp"

#include "commands/handlers.hpp"
#include "link/execute.hpp"

namespace kestl::commands {

Result<void> run_apply(const repo::Repo& repo, const ApplyCommand& command) {
  link::Workspace workspace(repo);
  // The file system from make_file_system is a temporary that lives until the end of this full
  // expression, so it outlives the call.
  return link::apply_links(workspace, *link::make_file_system(command.dry_run),
                           link::ApplyOptions{.check = command.check,
                                              .force = command.force,
                                              .verbose = command.verbose,
                                              .quiet = command.quiet});
}

}  // namespace kestl::commands
