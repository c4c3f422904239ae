#pragma once

#include <string_view>

#include "commands/command.hpp"
#include "link/execute.hpp"
#include "link/workspace.hpp"
#include "repo/profile_store.hpp"
#include "util/result.hpp"

// The `profile` sub-commands, one file each, and what several of them share.
namespace kestl::commands::profile {

Result<void> run_create(link::Workspace& workspace, const ProfileCommand::Create& command);
Result<void> run_add(link::Workspace& workspace, const ProfileCommand::Add& command);
Result<void> run_mv(link::Workspace& workspace, const ProfileCommand::Mv& command);
Result<void> run_del(link::Workspace& workspace, const ProfileCommand::Del& command);
Result<void> run_rename(link::Workspace& workspace, const ProfileCommand::Rename& command);
Result<void> run_list(link::Workspace& workspace, const ProfileCommand::List& command);
Result<void> run_set(link::Workspace& workspace, const ProfileCommand::Set& command);
Result<void> run_unset(link::Workspace& workspace, const ProfileCommand::Unset& command);
Result<void> run_current(link::Workspace& workspace, const ProfileCommand::Current& command);
Result<void> run_migrate(link::Workspace& workspace, const ProfileCommand::Migrate& command);

// Relinks HOME after a profile change through `files`: apply with every option off, printing its
// table and summary.
Result<void> relink_home(link::Workspace& workspace, link::FileSystem& files);

// Saves the workspace's store, prints `result_line`, relinks HOME and commits with
// `commit_message`: how every command that changes which files HOME links to ends. A failed
// relink keeps the saved store.
Result<void> save_and_relink(link::Workspace& workspace, std::string_view result_line,
                             std::string_view commit_message);

}  // namespace kestl::commands::profile
