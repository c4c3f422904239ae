#include "commands/handlers.hpp"

namespace kestl::commands {

Result<void> run_del(const repo::Repo&, const DelCommand&) {
  return Error("kestl del is not implemented yet");
}

}  // namespace kestl::commands
