#include "commands/handlers.hpp"

namespace kestl::commands {

Result<void> run_unlink(const repo::Repo&, const UnlinkCommand&) {
  return Error("kestl unlink is not implemented yet");
}

}  // namespace kestl::commands
