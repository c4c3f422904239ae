#include "commands/handlers.hpp"

namespace kestl::commands {

Result<void> run_mv(const repo::Repo&, const MvCommand&) {
  return Error("kestl mv is not implemented yet");
}

}  // namespace kestl::commands
