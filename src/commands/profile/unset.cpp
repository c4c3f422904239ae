/*
 * Deactivates the current profile. With none active it only prints a note. Otherwise it clears the
 * active name, then saves, relinks HOME and commits.
 */
#include <string>

#include "commands/profile/profile.hpp"
#include "git/commit.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"

namespace kestl::commands::profile {

Result<void> run_unset(link::Workspace& workspace, const ProfileCommand::Unset&) {
  KESTL_TRY_ASSIGN(repo::Profiles * profiles, workspace.profiles_to_change());
  if (!profiles->active) {
    ui::write_out(ui::style("No profile is currently active.", ui::k_dim) + "\n");
    return {};
  }
  // The name is copied before the reset, because the result line still needs it after the optional
  // is emptied.
  const std::string old = *profiles->active;
  profiles->active.reset();
  return save_and_relink(
      workspace,
      ui::result_line(ui::style_bold("Unset:", ui::k_yellow), "Profile '" + old + "' deactivated."),
      "profile unset");
}

}  // namespace kestl::commands::profile
