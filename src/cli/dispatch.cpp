#include "cli/dispatch.hpp"

#include <unistd.h>

#include <optional>
#include <string>

#include "cli/completions.hpp"
#include "commands/handlers.hpp"
#include "repo/repo.hpp"
#include "ui/print.hpp"
#include "ui/progress.hpp"
#include "util/fs.hpp"
#include "util/lock.hpp"
#include "util/overloaded.hpp"

namespace kestl::cli {
namespace {

using commands::RepoNeed;

std::string with_root(std::string_view text, const std::filesystem::path& root) {
  std::string told(text);
  if (const auto at = told.find("{root}"); at != std::string::npos) {
    told.replace(at, 6, root.string());
  }
  return told;
}

template <class Command>
bool has_target(const Command& command) {
  if constexpr (requires { command.target.has_value(); }) {
    return command.target.has_value();
  } else {
    return false;
  }
}

// Whether this run of the command changes HOME or the repository.
template <class Command>
bool changes(const Command& command) {
  if constexpr (requires { command.action; }) {
    return std::visit([](const auto& action) { return action.changes(); }, command.action);
  } else {
    return command.changes();
  }
}

// Whether the command was told to be quiet; such a run shows no progress either.
template <class Command>
bool is_quiet(const Command& command) {
  if constexpr (requires { command.quiet; }) {
    return command.quiet;
  } else {
    return false;
  }
}

// Commands that change HOME or the repository run one at a time: each holds a lock on the
// repository root, or while there is none yet, on the nearest directory above it. Another
// process holding it is waited for, and said so on a terminal.
Result<fs::DirectoryLock> lock_repository(const repo::Repo& repo) {
  std::filesystem::path dir = repo.root;
  while (!fs::is_directory(dir) && dir.has_parent_path() && dir != dir.parent_path()) {
    dir = dir.parent_path();
  }
  auto tell_waiting = [](std::optional<pid_t> holder) {
    if (::isatty(STDERR_FILENO) == 1) {
      ui::write_err("Waiting for another kestl process" +
                    (holder ? " (pid " + std::to_string(*holder) + ")" : std::string()) + "...\n");
    }
  };
  return with_context(fs::DirectoryLock::acquire(dir, tell_waiting),
                      "Failed to lock " + dir.string());
}

// Opens the repository and gives it to the handler once the command's needs are met. A
// missing root that the command reports as a warning or an information line ends the
// command successfully without running the handler.
template <class Command, class Handler>
Result<void> run_handler(Handler handler, const Command& command) {
  constexpr RepoNeed need = Command::repo_need;
  ui::allow_progress(!is_quiet(command));
  if constexpr (need.level == RepoNeed::Level::none) {
    return handler(command);
  } else {
    KESTL_TRY_ASSIGN(const repo::Repo repo, repo::open_repo());
    const bool root_required =
        need.level == RepoNeed::Level::existing && (!need.only_with_target || has_target(command));
    if (root_required && !fs::exists(repo.root)) {
      const std::string told = with_root(need.text, repo.root);
      switch (need.report) {
        case RepoNeed::Report::warning:
          ui::print_warning(told);
          return {};
        case RepoNeed::Report::info:
          ui::print_info(told);
          return {};
        case RepoNeed::Report::error:
          return Error(told);
      }
    }
    std::optional<fs::DirectoryLock> lock;
    if (changes(command)) {
      KESTL_TRY_ASSIGN(fs::DirectoryLock held, lock_repository(repo));
      lock.emplace(std::move(held));
    }
    return handler(repo, command);
  }
}

}  // namespace

Result<void> dispatch(const commands::Command& command) {
  using namespace commands;
  return std::visit(
      Overloaded{
          [](const InitCommand& c) { return run_handler(run_init, c); },
          [](const AddCommand& c) { return run_handler(run_add, c); },
          [](const RestoreCommand& c) { return run_handler(run_restore, c); },
          [](const UnlinkCommand& c) { return run_handler(run_unlink, c); },
          [](const ListCommand& c) { return run_handler(run_list, c); },
          [](const ApplyCommand& c) { return run_handler(run_apply, c); },
          [](const RepoCommand& c) { return run_handler(run_repo, c); },
          [](const CatCommand& c) { return run_handler(run_cat, c); },
          [](const CleanCommand& c) { return run_handler(run_clean, c); },
          [](const CompletionsCommand& c) { return run_handler(write_completions, c); },
          [](const StatusCommand& c) { return run_handler(run_status, c); },
          [](const DoctorCommand& c) { return run_handler(run_doctor, c); },
          [](const EditCommand& c) { return run_handler(run_edit, c); },
          [](const SecretCommand& c) { return run_handler(run_secret, c); },
          [](const InfoCommand& c) { return run_handler(run_info, c); },
          [](const GitCommand& c) { return run_handler(run_git, c); },
          [](const DelCommand& c) { return run_handler(run_del, c); },
          [](const SyncCommand& c) { return run_handler(run_sync, c); },
          [](const ImportCommand& c) { return run_handler(run_import, c); },
          [](const MvCommand& c) { return run_handler(run_mv, c); },
          [](const ExcludeCommand& c) { return run_handler(run_exclude, c); },
          [](const OpenCommand& c) { return run_handler(run_open, c); },
          [](const StatsCommand& c) { return run_handler(run_stats, c); },
          [](const BackupCommand& c) { return run_handler(run_backup, c); },
          [](const SuggestCommand& c) { return run_handler(run_suggest, c); },
          [](const SnapshotCommand& c) { return run_handler(run_snapshot, c); },
          [](const SourcePathCommand& c) { return run_handler(run_source_path, c); },
          [](const GroupCommand& c) { return run_handler(run_group, c); },
          [](const ProfileCommand& c) { return run_handler(run_profile, c); },
      },
      command);
}

}  // namespace kestl::cli
