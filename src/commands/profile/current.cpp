#include "commands/profile/profile.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"

namespace kestl::commands::profile {

Result<void> run_current(link::Workspace& workspace, const ProfileCommand::Current&) {
  KESTL_TRY_ASSIGN(const auto active, workspace.active_profile());
  if (!active) {
    ui::write_out("No profile is currently active. Using no-profile files.\n");
    return {};
  }
  // Shown as stored, even when the store lacks a profile of that name.
  ui::write_out("Active profile: " + ui::style(std::string(*active), ui::k_cyan) + "\n");
  return {};
}

}  // namespace kestl::commands::profile
