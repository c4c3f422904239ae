#include "cli/dispatch.hpp"

#include <string>

#include "cli/completions.hpp"
#include "commands/handlers.hpp"
#include "repo/repo.hpp"
#include "util/overloaded.hpp"

namespace kestl::cli {
namespace {

template <class Handler, class Args>
Result<void> with_repo(Handler handler, const Args& args) {
  KESTL_TRY_ASSIGN(const repo::Repo repo, repo::open_repo());
  return handler(repo, args);
}

// Stands in for the handlers that are still being written.
auto pending(const char* word) {
  return [word](const auto&...) -> Result<void> {
    return Error(std::string("kestl ") + word + " is not implemented yet");
  };
}

}  // namespace

Result<void> dispatch(const commands::Command& command) {
  using namespace commands;
  return std::visit(Overloaded{
                        [](const InitCommand& c) { return run_init(c); },
                        [](const AddCommand& c) { return with_repo(run_add, c); },
                        [](const RestoreCommand& c) { return with_repo(run_restore, c); },
                        [](const UnlinkCommand& c) { return with_repo(run_unlink, c); },
                        [](const ListCommand& c) { return with_repo(run_list, c); },
                        [](const ApplyCommand& c) { return with_repo(run_apply, c); },
                        [](const RepoCommand& c) { return with_repo(run_repo, c); },
                        [](const CatCommand& c) { return with_repo(pending("cat"), c); },
                        [](const CleanCommand& c) { return with_repo(run_clean, c); },
                        [](const CompletionsCommand& c) { return write_completions(c); },
                        [](const StatusCommand& c) { return with_repo(run_status, c); },
                        [](const DoctorCommand& c) { return with_repo(pending("doctor"), c); },
                        [](const EditCommand& c) { return with_repo(pending("edit"), c); },
                        [](const SecretCommand& c) { return with_repo(pending("secret"), c); },
                        [](const InfoCommand& c) { return with_repo(pending("info"), c); },
                        [](const GitCommand& c) { return with_repo(pending("git"), c); },
                        [](const DelCommand& c) { return with_repo(run_del, c); },
                        [](const SyncCommand& c) { return with_repo(pending("sync"), c); },
                        [](const ImportCommand& c) { return pending("import")(c); },
                        [](const MvCommand& c) { return with_repo(run_mv, c); },
                        [](const ExcludeCommand& c) { return with_repo(run_exclude, c); },
                        [](const OpenCommand& c) { return with_repo(pending("open"), c); },
                        [](const StatsCommand& c) { return with_repo(run_stats, c); },
                        [](const BackupCommand& c) { return with_repo(pending("backup"), c); },
                        [](const SuggestCommand& c) { return with_repo(pending("suggest"), c); },
                        [](const SnapshotCommand& c) { return with_repo(pending("snapshot"), c); },
                        [](const SourcePathCommand& c) { return with_repo(run_source_path, c); },
                        [](const GroupCommand& c) { return with_repo(run_group, c); },
                        [](const ProfileCommand& c) { return with_repo(run_profile, c); },
                    },
                    command);
}

}  // namespace kestl::cli
