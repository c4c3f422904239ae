#include "commands/handlers.hpp"

namespace kestl::commands {

Result<void> run_add(const repo::Repo&, const AddCommand&) {
  return Error("kestl add is not implemented yet");
}

}  // namespace kestl::commands
