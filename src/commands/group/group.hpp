#pragma once

#include "commands/command.hpp"
#include "repo/repo.hpp"
#include "util/result.hpp"

// The `group` sub-commands, one file each.
namespace kestl::commands::group {

Result<void> run_create(const repo::Repo& repo, const GroupCommand::Create& command);
Result<void> run_add(const repo::Repo& repo, const GroupCommand::Add& command);
Result<void> run_rm(const repo::Repo& repo, const GroupCommand::Rm& command);
Result<void> run_delete(const repo::Repo& repo, const GroupCommand::Delete& command);
Result<void> run_rename(const repo::Repo& repo, const GroupCommand::Rename& command);
Result<void> run_list(const repo::Repo& repo, const GroupCommand::List& command);
Result<void> run_apply(const repo::Repo& repo, const GroupCommand::Apply& command);
Result<void> run_unlink(const repo::Repo& repo, const GroupCommand::Unlink& command);

}  // namespace kestl::commands::group
