#include "commands/handlers.hpp"

namespace kestl::commands {

Result<void> run_stats(const repo::Repo&, const StatsCommand&) {
  return Error("kestl stats is not implemented yet");
}

}  // namespace kestl::commands
