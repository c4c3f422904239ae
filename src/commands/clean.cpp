#include "commands/handlers.hpp"

namespace kestl::commands {

Result<void> run_clean(const repo::Repo&, const CleanCommand&) {
  return Error("kestl clean is not implemented yet");
}

}  // namespace kestl::commands
