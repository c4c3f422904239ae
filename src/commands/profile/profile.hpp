#pragma once

#include <string_view>

#include "commands/command.hpp"
#include "link/execute.hpp"
#include "repo/profile_store.hpp"
#include "repo/repo.hpp"
#include "util/result.hpp"

// The `profile` sub-commands, one file each, and what several of them share.
namespace kestl::commands::profile {

Result<void> run_create(const repo::Repo& repo, const ProfileCommand::Create& command);
Result<void> run_add(const repo::Repo& repo, const ProfileCommand::Add& command);
Result<void> run_mv(const repo::Repo& repo, const ProfileCommand::Mv& command);
Result<void> run_del(const repo::Repo& repo, const ProfileCommand::Del& command);
Result<void> run_rename(const repo::Repo& repo, const ProfileCommand::Rename& command);
Result<void> run_list(const repo::Repo& repo, const ProfileCommand::List& command);
Result<void> run_set(const repo::Repo& repo, const ProfileCommand::Set& command);
Result<void> run_unset(const repo::Repo& repo, const ProfileCommand::Unset& command);
Result<void> run_current(const repo::Repo& repo, const ProfileCommand::Current& command);
Result<void> run_migrate(const repo::Repo& repo, const ProfileCommand::Migrate& command);

// Relinks HOME after a profile change through `files`: apply with every option off, printing its
// table and summary.
Result<void> relink_home(const repo::Repo& repo, link::FileSystem& files);

// Saves the store, prints `result_line`, relinks HOME and commits with `commit_message`: how every
// command that changes which files HOME links to ends. A failed relink keeps the saved store.
Result<void> save_and_relink(const repo::Repo& repo, const repo::Profiles& profiles,
                             std::string_view result_line, std::string_view commit_message);

}  // namespace kestl::commands::profile
