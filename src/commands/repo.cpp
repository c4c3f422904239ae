#include "commands/handlers.hpp"
#include "ui/print.hpp"

namespace kestl::commands {

Result<void> run_repo(const repo::Repo& repo, const RepoCommand& /*only `path` exists*/) {
  ui::write_out(repo.root.string() + "\n");
  return {};
}

}  // namespace kestl::commands
