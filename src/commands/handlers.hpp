/*
 * Declares one entry point per command word, each returning a Result so that a failure carries its
 * message back to the caller. Every handler except init and import takes an already opened
 * repository. Import opens the repository itself once it has cloned it and written the
 * configuration, and init creates the repository and its configuration.
 */
#pragma once

#include "commands/command.hpp"
#include "repo/repo.hpp"
#include "util/result.hpp"

// The command handlers, one per command word, in the order help lists them.
namespace kestl::commands {

// There is no repository argument, because this command decides where the repository goes and
// creates it.
Result<void> run_init(const InitCommand& command);
Result<void> run_add(const repo::Repo& repo, const AddCommand& command);
Result<void> run_restore(const repo::Repo& repo, const RestoreCommand& command);
Result<void> run_unlink(const repo::Repo& repo, const UnlinkCommand& command);
// Besides listing, this command also exports the chosen files to a file or standard output, and
// imports links from such a file.
Result<void> run_list(const repo::Repo& repo, const ListCommand& command);
Result<void> run_apply(const repo::Repo& repo, const ApplyCommand& command);
Result<void> run_repo(const repo::Repo& repo, const RepoCommand& command);
Result<void> run_cat(const repo::Repo& repo, const CatCommand& command);
Result<void> run_clean(const repo::Repo& repo, const CleanCommand& command);
Result<void> run_status(const repo::Repo& repo, const StatusCommand& command);
Result<void> run_doctor(const repo::Repo& repo, const DoctorCommand& command);
Result<void> run_edit(const repo::Repo& repo, const EditCommand& command);
Result<void> run_del(const repo::Repo& repo, const DelCommand& command);
Result<void> run_mv(const repo::Repo& repo, const MvCommand& command);
Result<void> run_exclude(const repo::Repo& repo, const ExcludeCommand& command);
Result<void> run_open(const repo::Repo& repo, const OpenCommand& command);
Result<void> run_stats(const repo::Repo& repo, const StatsCommand& command);
Result<void> run_backup(const repo::Repo& repo, const BackupCommand& command);
Result<void> run_snapshot(const repo::Repo& repo, const SnapshotCommand& command);
Result<void> run_source_path(const repo::Repo& repo, const SourcePathCommand& command);
// Dispatches to the group sub-command handlers, each of which loads and saves the group store by
// itself.
Result<void> run_group(const repo::Repo& repo, const GroupCommand& command);
Result<void> run_secret(const repo::Repo& repo, const SecretCommand& command);
Result<void> run_sync(const repo::Repo& repo, const SyncCommand& command);
Result<void> run_git(const repo::Repo& repo, const GitCommand& command);
// There is no repository argument, because the repository is opened only after the clone succeeds.
Result<void> run_import(const ImportCommand& command);
// The repository argument is ignored; both actions work without it.
Result<void> run_info(const repo::Repo& repo, const InfoCommand& command);
Result<void> run_suggest(const repo::Repo& repo, const SuggestCommand& command);
Result<void> run_profile(const repo::Repo& repo, const ProfileCommand& command);

}  // namespace kestl::commands
