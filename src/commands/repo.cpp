#include "commands/handlers.hpp"

namespace kestl::commands {

Result<void> run_repo(const repo::Repo&, const RepoCommand&) { return Error("todo"); }

}  // namespace kestl::commands
