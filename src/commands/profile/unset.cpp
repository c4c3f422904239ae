#include <string>

#include "commands/profile/profile.hpp"
#include "git/commit.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"

namespace kestl::commands::profile {

Result<void> run_unset(const repo::Repo& repo, const ProfileCommand::Unset&) {
  KESTL_TRY_ASSIGN(repo::Profiles profiles, repo::load_profiles(repo.root));
  if (!profiles.active) {
    ui::write_out(ui::style("No profile is currently active.", ui::k_dim) + "\n");
    return {};
  }
  const std::string old = *profiles.active;
  profiles.active.reset();
  KESTL_TRY(repo::save_profiles(repo.root, profiles));
  ui::write_out(ui::result_line(ui::style(ui::style("Unset:", ui::k_bold), ui::k_yellow),
                                "Profile '" + old + "' deactivated."));
  KESTL_TRY(relink_home(repo));
  git::auto_commit(repo, "profile unset");
  return {};
}

}  // namespace kestl::commands::profile
