#include "commands/handlers.hpp"

namespace kestl::commands {

Result<void> run_list(const repo::Repo&, const ListCommand&) {
  return Error("kestl list is not implemented yet");
}

}  // namespace kestl::commands
