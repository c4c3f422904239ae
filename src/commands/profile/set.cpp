/*
 * Activates a named profile. It checks the name, requires the profile to exist, records it as
 * active, then saves, relinks HOME and commits.
 */
#include <string>

#include "commands/profile/profile.hpp"
#include "git/commit.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"

namespace kestl::commands::profile {

Result<void> run_set(link::Workspace& workspace, const ProfileCommand::Set& command) {
  const std::string& name = command.name;
  KESTL_TRY(repo::check_new_profile_name(name));
  KESTL_TRY_ASSIGN(repo::Profiles * profiles, workspace.profiles_to_change());
  KESTL_TRY(repo::require_profile(*profiles, name));
  // Setting a profile that is already active still saves, relinks and commits.
  profiles->active = name;
  return save_and_relink(
      workspace,
      ui::result_line(ui::style_bold("Set:", ui::k_green), "Profile '" + name + "' activated."),
      "profile set " + name);
}

}  // namespace kestl::commands::profile
