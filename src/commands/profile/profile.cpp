/*
 * Sends each `profile` sub-command to its handler, all sharing one Workspace built from the
 * repository. It also holds the closing steps several handlers share. relink_home applies links
 * through whatever file system it is given. save_and_relink saves the store, prints the result
 * line, relinks through a real file system and then commits, in that order.
 */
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

Result<void> relink_home(link::Workspace& workspace, link::FileSystem& files) {
  return link::apply_links(workspace, files, link::ApplyOptions{});
}

Result<void> save_and_relink(link::Workspace& workspace, std::string_view result_line,
                             std::string_view commit_message) {
  KESTL_TRY(workspace.save_profiles());
  ui::write_out(result_line);
  // make_file_system(false) gives a file system that changes HOME for real rather than only
  // reporting, as transfer passes its dry-run flag here.
  KESTL_TRY(relink_home(workspace, *link::make_file_system(false)));
  // Nothing from the commit step is passed back, so once the relink succeeds the function reports
  // success.
  git::auto_commit(workspace.repo(), commit_message);
  return {};
}

}  // namespace profile

Result<void> run_profile(const repo::Repo& repo, const ProfileCommand& command) {
  using namespace profile;
  // Each handler reads and changes the store through this one Workspace, which the lambdas capture
  // by reference.
  link::Workspace workspace(repo);
  // std::visit calls the lambda matching the alternative held in command.action, and each lambda
  // returns Result<void>, giving visit one common return type.
  return std::visit(Overloaded{
                        [&](const ProfileCommand::Create& c) { return run_create(workspace, c); },
                        [&](const ProfileCommand::Add& c) { return run_add(workspace, c); },
                        [&](const ProfileCommand::Mv& c) { return run_mv(workspace, c); },
                        [&](const ProfileCommand::Del& c) { return run_del(workspace, c); },
                        [&](const ProfileCommand::Rename& c) { return run_rename(workspace, c); },
                        [&](const ProfileCommand::List& c) { return run_list(workspace, c); },
                        [&](const ProfileCommand::Set& c) { return run_set(workspace, c); },
                        [&](const ProfileCommand::Unset& c) { return run_unset(workspace, c); },
                        [&](const ProfileCommand::Current& c) { return run_current(workspace, c); },
                        [&](const ProfileCommand::Migrate& c) { return run_migrate(workspace, c); },
                    },
                    command.action);
}

}  // namespace kestl::commands
