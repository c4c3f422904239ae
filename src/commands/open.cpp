#include "commands/handlers.hpp"
#include "ui/launch.hpp"

namespace kestl::commands {

// The root is handed over unchecked; whether it exists is the file manager's to show.
Result<void> run_open(const repo::Repo& repo, const OpenCommand& /*command*/) {
  return ui::open_in_file_manager(repo.config.core.file_manager, repo.root);
}

}  // namespace kestl::commands
