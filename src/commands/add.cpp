#include <malloc.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/commit.hpp"
#include "commands/handlers.hpp"
#include "link/apply.hpp"
#include "link/execute.hpp"
#include "link/store.hpp"
#include "link/workspace.hpp"
#include "pick/pick.hpp"
#include "repo/storage.hpp"
#include "ui/summary.hpp"
#include "ui/table.hpp"
#include "util/text.hpp"

namespace kestl::commands {
namespace {

namespace stdfs = std::filesystem;

// The paths typed, or the one the picker returns when none is.
Result<std::vector<std::string>> paths_to_add(const repo::Repo& repo, const AddCommand& command) {
  if (!command.paths.empty()) {
    return command.paths;
  }
  KESTL_TRY_ASSIGN(std::string picked,
                   pick::pick_file(repo, std::nullopt, "Add file\n--------\n", true));
  return std::vector<std::string>{std::move(picked)};
}

// Prints the rows and lets them go: the relink that follows needs the memory more.
void report(link::Storer& storer, const link::FileSystem& files, const AddCommand& command) {
  ui::print_action_table(storer.take_rows(), command.quiet);
  ui::print_summary(ui::Added{storer.count(), storer.skipped()}, files.tense(), command.quiet);
  // Gives the freed pages back to the system: the rows were many small pieces, and the large
  // buffers of the relink's scan would otherwise take new pages beside them.
  ::malloc_trim(0);
}

// Links what was added. After one directory, the relink need not read again the links just made
// to its files.
Result<void> relink(link::Workspace& workspace, link::FileSystem& files, link::Storer& storer,
                    const std::vector<link::StoreTarget>& targets) {
  std::optional<link::JustLinked> linked;
  if (targets.size() == 1 && targets.front().directory) {
    linked = storer.take_just_linked(targets.front());
  }
  return link::apply_links(
      workspace, files,
      link::ApplyOptions{.quiet = true, .just_linked = linked ? &*linked : nullptr});
}

}  // namespace

Result<void> run_add(const repo::Repo& repo, const AddCommand& command) {
  link::Workspace workspace(repo);
  KESTL_TRY_ASSIGN(const repo::Storage storage, workspace.storage(command.profile));
  KESTL_TRY_ASSIGN(const std::vector<std::string> texts, paths_to_add(repo, command));
  KESTL_TRY_ASSIGN(stdfs::path storage_root, storage.directory_to_change(repo.root));
  const std::unique_ptr<link::FileSystem> files = link::make_file_system(command.dry_run);
  link::Storer storer(repo, storage, std::move(storage_root), workspace.ignore(),
                      {.nolink = command.nolink,
                       .force = command.force,
                       .warn_secrets = repo.config.core.warn_secrets},
                      *files);
  KESTL_TRY_ASSIGN(std::vector<link::StoreTarget> targets, storer.examine(texts));
  for (link::StoreTarget& target : targets) {
    KESTL_TRY(storer.store(target));
  }
  report(storer, *files, command);
  if (storer.count() > 0 && files->tense() == ui::Tense::done && !command.nolink) {
    KESTL_TRY(relink(workspace, *files, storer, targets));
  }
  const std::string label = texts.size() == 1 ? text::display_path(texts.front())
                                              : std::to_string(texts.size()) + " targets";
  commit_if_done(repo, *files, "add " + label + " to profile '" + storage.name() + "'");
  return {};
}

}  // namespace kestl::commands
