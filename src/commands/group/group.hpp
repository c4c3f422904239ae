#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commands/command.hpp"
#include "link/execute.hpp"
#include "repo/group_store.hpp"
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

// The members of the group called `name`, or "Group '{name}' not found.".
Result<repo::GroupMembers*> find_group(repo::Groups& groups, const std::string& name);

// The HOME paths that FILES arguments stand for: each managed file a target names, or every
// managed file below a directory target, as normalised members. Resolution errors end the call.
Result<repo::GroupMembers> expand_files(const repo::Repo& repo,
                                        const std::vector<std::string>& files);

// "{label} {text}" as the closing line of a command that changed the store, the label in bold
// `colour`.
void print_outcome(std::string_view label, int colour, std::string_view text);

// The report line "{label} {member}" of a member linked or unlinked: the `done` label in green,
// or in the would tense of `files` the `would` label in cyan.
void report_done(const link::FileSystem& files, std::string_view done, std::string_view would,
                 std::string_view member);
// The report line "Skipped: {member} ({reason})", the label in yellow.
void report_skipped(std::string_view member, std::string_view reason);

}  // namespace kestl::commands::group
