#include <string>

#include "commands/profile/profile.hpp"
#include "git/commit.hpp"
#include "repo/storage.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"
#include "util/fs.hpp"

namespace kestl::commands::profile {

Result<void> run_create(link::Workspace& workspace, const ProfileCommand::Create& command) {
  const repo::Repo& repo = workspace.repo();
  const std::string& name = command.name;
  KESTL_TRY(repo::check_created_profile_name(name));
  KESTL_TRY_ASSIGN(repo::Profiles * profiles, workspace.profiles_to_change());
  if (profiles->profiles.contains(name)) {
    return Error("Profile '" + name + "' already exists.");
  }
  profiles->profiles[name] = repo::ProfileDef{command.description};
  // The directory comes first: when it cannot be made, the store still lacks the profile.
  KESTL_TRY_ASSIGN(const std::filesystem::path dir,
                   repo::Storage::parse(name).directory_to_change(repo.root));
  KESTL_TRY(fs::create_directories(dir));
  KESTL_TRY(workspace.save_profiles());
  ui::write_out(
      ui::result_line(ui::style_bold("Created:", ui::k_green), "Profile '" + name + "' created."));
  // A new profile holds no files, so HOME needs no relinking.
  git::auto_commit(repo, "profile create " + name);
  return {};
}

}  // namespace kestl::commands::profile
