/*
 * Handles `profile mv` by passing the command to the shared transfer routine in move mode.
 */
#include "commands/profile/profile.hpp"
#include "commands/profile/transfer.hpp"

namespace kestl::commands::profile {

Result<void> run_mv(link::Workspace& workspace, const ProfileCommand::Mv& command) {
  return transfer(workspace, command, TransferMode::move);
}

}  // namespace kestl::commands::profile
