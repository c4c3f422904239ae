#include "commands/handlers.hpp"

namespace kestl::commands {

Result<void> run_status(const repo::Repo&, const StatusCommand&) {
  return Error("kestl status is not implemented yet");
}

}  // namespace kestl::commands
