#include "link/apply.hpp"

#include "commands/handlers.hpp"
#include "ui/print.hpp"
#include "util/fs.hpp"

namespace kestl::commands {

Result<void> run_apply(const repo::Repo& repo, const ApplyCommand& command) {
  if (!fs::exists(repo.root)) {
    ui::print_warning("Repository not initialized. Run `kestl init` first.");
    return {};
  }
  return link::apply_links(repo, link::ApplyOptions{.check = command.check,
                                                    .dry_run = command.dry_run,
                                                    .force = command.force,
                                                    .verbose = command.verbose,
                                                    .quiet = command.quiet});
}

}  // namespace kestl::commands
