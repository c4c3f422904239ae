#include "commands/handlers.hpp"

namespace kestl::commands {

Result<void> run_apply(const repo::Repo&, const ApplyCommand&) {
  return Error("kestl apply is not implemented yet");
}

}  // namespace kestl::commands
