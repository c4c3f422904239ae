#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command.hpp"
#include "link/execute.hpp"
#include "link/plan.hpp"
#include "repo/managed_file.hpp"
#include "repo/repo.hpp"
#include "ui/summary.hpp"
#include "util/result.hpp"

// The shape unlink, restore and del share: choose managed files, confirm, plan, execute, report,
// commit.
namespace kestl::commands {

// What sets one of these commands apart while it chooses its files.
struct TargetsWording {
  // The whole question asked before --all, ending in "[y/N]:".
  std::string_view all_question;
  // Opens the question for a directory target: "{action} all managed files under {dir}/? [y/N]:".
  std::string_view action;
  // Title of the picker opened when neither a target nor --all is given.
  std::string_view picker_title;
  // What --all takes: every file of every storage, instead of the active profile's effective set.
  bool all_storages = false;
};

// The files a command acts on, and the name its commit gives them.
struct ChosenFiles {
  std::vector<repo::ManagedFile> files;
  std::string label;  // "all", the one target's text, or "{n} targets"
};

// With --all, the whole set (failing with "No managed files found" when empty) after the
// all-files question. Otherwise the targets, or the one file the picker returns, resolved in the
// --profile scope; each directory target asks its question, then adds the files below it. Files
// keep the target order and appear once. --force answers every question; a refusal fails with
// "Aborted" before anything has changed.
Result<ChosenFiles> choose_files(const repo::Repo& repo, const TargetsCommand& command,
                                 const TargetsWording& wording);

// What one of these commands does with the files once they are chosen.
struct TargetsRun {
  TargetsWording wording{};
  // The plan for the chosen files; it decides every action before anything changes.
  std::function<Result<link::Plan>(std::vector<repo::ManagedFile> files)> plan{};
  std::string_view doing{};  // the progress line's verb: "Restoring"
  // The summary of `count` files done and `skipped` passed over.
  ui::Summary (*summary)(std::size_t count, std::size_t skipped) = nullptr;
  // Opens the commit message, "{commit_verb} {label}"; without one nothing is committed.
  std::string_view commit_verb{};
};

// choose_files, then the plan carried out over the file system --dry-run chooses, its rows and
// summary (silenced by --quiet) and, unless it was a dry run, the automatic commit.
Result<void> run_on_targets(const repo::Repo& repo, const TargetsCommand& command,
                            const TargetsRun& run);

}  // namespace kestl::commands
