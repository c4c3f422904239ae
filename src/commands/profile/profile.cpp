#include "commands/profile/profile.hpp"

#include <string>

#include "commands/handlers.hpp"
#include "git/commit.hpp"
#include "link/apply.hpp"
#include "link/execute.hpp"
#include "ui/print.hpp"
#include "util/overloaded.hpp"

namespace kestl::commands {

namespace profile {

Result<void> relink_home(const repo::Repo& repo, link::FileSystem& files) {
  return link::apply_links(repo, files, link::ApplyOptions{});
}

Result<void> save_and_relink(const repo::Repo& repo, const repo::Profiles& profiles,
                             std::string_view result_line, std::string_view commit_message) {
  KESTL_TRY(repo::save_profiles(repo.root, profiles));
  ui::write_out(result_line);
  KESTL_TRY(relink_home(repo, *link::make_file_system(false)));
  git::auto_commit(repo, commit_message);
  return {};
}

}  // namespace profile

Result<void> run_profile(const repo::Repo& repo, const ProfileCommand& command) {
  using namespace profile;
  return std::visit(Overloaded{
                        [&](const ProfileCommand::Create& c) { return run_create(repo, c); },
                        [&](const ProfileCommand::Add& c) { return run_add(repo, c); },
                        [&](const ProfileCommand::Mv& c) { return run_mv(repo, c); },
                        [&](const ProfileCommand::Del& c) { return run_del(repo, c); },
                        [&](const ProfileCommand::Rename& c) { return run_rename(repo, c); },
                        [&](const ProfileCommand::List& c) { return run_list(repo, c); },
                        [&](const ProfileCommand::Set& c) { return run_set(repo, c); },
                        [&](const ProfileCommand::Unset& c) { return run_unset(repo, c); },
                        [&](const ProfileCommand::Current& c) { return run_current(repo, c); },
                        [&](const ProfileCommand::Migrate& c) { return run_migrate(repo, c); },
                    },
                    command.action);
}

}  // namespace kestl::commands
