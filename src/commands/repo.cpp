#include "commands/handlers.hpp"
#include "ui/print.hpp"
#include "util/fs.hpp"

namespace kestl::commands {

Result<void> run_repo(const repo::Repo& repo, const RepoCommand& /*only `path` exists*/) {
  if (!fs::exists(repo.root)) {
    return Error("Repository not found: " + repo.root.string() +
                 "\n\nInitialize it with:\n  kestl init");
  }
  ui::write_out(repo.root.string() + "\n");
  return {};
}

}  // namespace kestl::commands
