#include "commands/handlers.hpp"

namespace kestl::commands {

Result<void> run_source_path(const repo::Repo&, const SourcePathCommand&) {
  return Error("kestl source-path is not implemented yet");
}

}  // namespace kestl::commands
