#include "commands/handlers.hpp"
#include "commands/support/apply_links.hpp"

namespace kestl::commands {

Result<void> run_apply(const repo::Repo& repo, const ApplyCommand& command) {
  return apply_links(repo, ApplyOptions{.check = command.check,
                                        .dry_run = command.dry_run,
                                        .force = command.force,
                                        .verbose = command.verbose,
                                        .quiet = command.quiet});
}

}  // namespace kestl::commands
