/*
 * Adds files to a profile by handing the command to transfer in copy mode.
 */
#include "commands/profile/profile.hpp"
#include "commands/profile/transfer.hpp"

namespace kestl::commands::profile {

Result<void> run_add(link::Workspace& workspace, const ProfileCommand::Add& command) {
  return transfer(workspace, command, TransferMode::copy);
}

}  // namespace kestl::commands::profile
