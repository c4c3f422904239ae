#include "commands/support/targets_command.hpp"

#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>

#include "git/commit.hpp"
#include "pick/pick.hpp"
#include "repo/scan.hpp"
#include "repo/targets.hpp"
#include "ui/prompt.hpp"
#include "ui/table.hpp"

namespace kestl::commands {
namespace {

Result<std::vector<repo::ManagedFile>> every_file(const repo::Repo& repo,
                                                  const TargetsWording& wording) {
  if (wording.all_storages) {
    return repo::scan_repository(repo.root);
  }
  return repo::effective_files(repo);
}

Result<ChosenFiles> choose_all(const repo::Repo& repo, const TargetsCommand& command,
                               const TargetsWording& wording) {
  KESTL_TRY_ASSIGN(std::vector<repo::ManagedFile> files, every_file(repo, wording));
  if (files.empty()) {
    return Error("No managed files found");
  }
  KESTL_TRY(ui::ask_confirmation(wording.all_question, command.force));
  return ChosenFiles{std::move(files), "all"};
}

}  // namespace

Result<ChosenFiles> choose_files(const repo::Repo& repo, const TargetsCommand& command,
                                 const TargetsWording& wording) {
  if (command.all) {
    return choose_all(repo, command, wording);
  }
  std::vector<std::string> targets = command.targets;
  if (targets.empty()) {
    KESTL_TRY_ASSIGN(std::string picked,
                     pick::pick_file(repo, std::nullopt, wording.picker_title, false));
    targets.push_back(std::move(picked));
  }
  // Every target must resolve before the first question, so a typo costs no answer.
  KESTL_TRY_ASSIGN(std::vector<repo::TargetResolution> resolutions,
                   repo::resolve_targets(repo, targets, command.profile));

  ChosenFiles chosen{
      {}, targets.size() == 1 ? targets.front() : std::to_string(targets.size()) + " targets"};
  // Targets may overlap (a directory and a file in it); the files of one target are distinct,
  // so one target needs no second copy of every source to tell. Sources as texts: the scan and
  // source_for spell them alike, and a std::filesystem::path would keep each component apart.
  const bool may_overlap = resolutions.size() > 1;
  std::unordered_set<std::string> taken;
  auto take = [&](repo::ManagedFile& file) {
    if (!may_overlap || taken.insert(file.source).second) {
      chosen.files.push_back(std::move(file));
    }
  };
  for (repo::TargetResolution& resolution : resolutions) {
    if (auto* dir = std::get_if<repo::TargetResolution::Directory>(&resolution.outcome)) {
      KESTL_TRY(ui::ask_confirmation(
          std::string(wording.action) + " all managed files under " + dir->label + "/? [y/N]:",
          command.force));
      if (!may_overlap) {
        chosen.files = std::move(dir->files);  // the list itself, never a second one beside it
        continue;
      }
      for (repo::ManagedFile& file : dir->files) {
        take(file);
      }
    } else if (auto* one = std::get_if<repo::TargetResolution::File>(&resolution.outcome)) {
      take(one->file);
    }
  }
  return chosen;
}

void report(const link::ExecutionResult& result, const ui::Summary& summary,
            const TargetsCommand& command) {
  ui::print_action_table(result.rows, command.quiet);
  ui::print_summary(summary, command.dry_run, command.quiet);
}

void report_and_commit(const repo::Repo& repo, const link::ExecutionResult& result,
                       const ui::Summary& summary, std::string_view message,
                       const TargetsCommand& command) {
  report(result, summary, command);
  git::auto_commit_unless_dry_run(repo, message, command.dry_run);
}

}  // namespace kestl::commands
