#include "commands/handlers.hpp"

namespace kestl::commands {

Result<void> run_restore(const repo::Repo&, const RestoreCommand&) {
  return Error("kestl restore is not implemented yet");
}

}  // namespace kestl::commands
