#include "commands/targets/chosen_files.hpp"

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>

#include "commands/commit.hpp"
#include "link/targets.hpp"
#include "pick/pick.hpp"
#include "ui/prompt.hpp"
#include "ui/table.hpp"

namespace kestl::commands {
namespace {

Result<std::vector<repo::ManagedFile>> every_file(link::Workspace& workspace,
                                                  const TargetsWording& wording) {
  if (wording.all_storages) {
    return workspace.take_files();
  }
  return workspace.take_effective_files();
}

Result<ChosenFiles> choose_all(link::Workspace& workspace, const TargetsCommand& command,
                               const TargetsWording& wording) {
  KESTL_TRY_ASSIGN(std::vector<repo::ManagedFile> files, every_file(workspace, wording));
  if (files.empty()) {
    return Error("No managed files found");
  }
  KESTL_TRY(ui::ask_confirmation(wording.all_question, command.force));
  return ChosenFiles{std::move(files), "all"};
}

// The targets typed, else the one file picked.
Result<std::vector<std::string>> targets_to_resolve(const repo::Repo& repo,
                                                    const TargetsCommand& command,
                                                    const TargetsWording& wording) {
  if (!command.targets.empty()) {
    return command.targets;
  }
  KESTL_TRY_ASSIGN(std::string picked,
                   pick::pick_file(repo, std::nullopt, wording.picker_title, false));
  return std::vector<std::string>{std::move(picked)};
}

// The files one target names: a directory's once the user confirms them.
Result<std::vector<repo::ManagedFile>> files_of(link::TargetResolution& resolution,
                                                const TargetsCommand& command,
                                                const TargetsWording& wording) {
  if (auto* dir = std::get_if<link::TargetResolution::Directory>(&resolution.outcome)) {
    KESTL_TRY(ui::ask_confirmation(
        std::string(wording.action) + " all managed files under " + dir->label + "/? [y/N]:",
        command.force));
    return std::move(dir->files);  // the list itself, never a second one beside it
  }
  if (auto* one = std::get_if<link::TargetResolution::File>(&resolution.outcome)) {
    return std::vector<repo::ManagedFile>{std::move(one->file)};
  }
  return std::vector<repo::ManagedFile>{};
}

// The files the targets name, each once: targets may overlap (a directory and a file in it). The
// files of one target are distinct, so one target needs no second copy of every source to tell.
// Sources as texts: the scan and source_for spell them alike, and a std::filesystem::path would
// keep each component apart.
Result<std::vector<repo::ManagedFile>> files_of_all(
    std::vector<link::TargetResolution>& resolutions, const TargetsCommand& command,
    const TargetsWording& wording) {
  if (resolutions.size() == 1) {
    return files_of(resolutions.front(), command, wording);
  }
  std::vector<repo::ManagedFile> all;
  std::unordered_set<std::string> taken;
  for (link::TargetResolution& resolution : resolutions) {
    KESTL_TRY_ASSIGN(std::vector<repo::ManagedFile> files, files_of(resolution, command, wording));
    for (repo::ManagedFile& file : files) {
      if (taken.insert(file.source).second) {
        all.push_back(std::move(file));
      }
    }
  }
  return all;
}

}  // namespace

Result<ChosenFiles> choose_files(const repo::Repo& repo, const TargetsCommand& command,
                                 const TargetsWording& wording) {
  link::Workspace workspace(repo);
  if (command.all) {
    return choose_all(workspace, command, wording);
  }
  KESTL_TRY_ASSIGN(const std::vector<std::string> targets,
                   targets_to_resolve(repo, command, wording));
  // Every target must resolve before the first question, so a typo costs no answer.
  KESTL_TRY_ASSIGN(std::vector<link::TargetResolution> resolutions,
                   link::resolve_targets(workspace, targets, command.profile));
  KESTL_TRY_ASSIGN(std::vector<repo::ManagedFile> files,
                   files_of_all(resolutions, command, wording));
  return ChosenFiles{std::move(files), targets.size() == 1
                                           ? targets.front()
                                           : std::to_string(targets.size()) + " targets"};
}

Result<void> run_on_targets(const repo::Repo& repo, const TargetsCommand& command,
                            const TargetsRun& run) {
  KESTL_TRY_ASSIGN(ChosenFiles chosen, choose_files(repo, command, run.wording));
  KESTL_TRY_ASSIGN(link::Plan plan, run.plan(std::move(chosen.files)));
  const std::unique_ptr<link::FileSystem> files = link::make_file_system(command.dry_run);
  KESTL_TRY_ASSIGN(const link::ExecutionResult done,
                   link::execute_plan(std::move(plan), *files, repo, run.doing, command.quiet));
  ui::print_action_table(done.rows, command.quiet);
  ui::print_summary(run.summary(done.count, done.skipped), files->tense(), command.quiet);
  if (!run.commit_verb.empty()) {
    commit_if_done(repo, *files, std::string(run.commit_verb) + " " + chosen.label);
  }
  return {};
}

}  // namespace kestl::commands
