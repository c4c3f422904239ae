/*
 * Routes each group sub-command to its handler and holds the helpers those handlers share: looking
 * a group up with a suggestion when the name is unknown, turning FILES arguments into normalised
 * members, and printing the closing and per-member report lines. Handlers that change the store
 * load it, edit it through the pointer that find_group returns, save it and then auto-commit.
 */
#include "commands/group/group.hpp"

#include <string>
#include <variant>

#include "commands/handlers.hpp"
#include "link/targets.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"
#include "ui/tense.hpp"
#include "util/overloaded.hpp"
#include "util/text.hpp"

namespace kestl::commands {

Result<void> run_group(const repo::Repo& repo, const GroupCommand& command) {
  using namespace group;
  // Every alternative of the action needs its own lambda here, or the visit does not compile, so a
  // new group sub-command must be added to this list as well.
  return std::visit(Overloaded{
                        [&](const GroupCommand::Create& c) { return run_create(repo, c); },
                        [&](const GroupCommand::Add& c) { return run_add(repo, c); },
                        [&](const GroupCommand::Rm& c) { return run_rm(repo, c); },
                        [&](const GroupCommand::Delete& c) { return run_delete(repo, c); },
                        [&](const GroupCommand::Rename& c) { return run_rename(repo, c); },
                        [&](const GroupCommand::List& c) { return run_list(repo, c); },
                        [&](const GroupCommand::Apply& c) { return run_apply(repo, c); },
                        [&](const GroupCommand::Unlink& c) { return run_unlink(repo, c); },
                    },
                    command.action);
}

namespace group {

Result<repo::GroupMembers*> find_group(repo::Groups& groups, const std::string& name) {
  const auto found = groups.groups.find(name);
  if (found == groups.groups.end()) {
    // The known group names are gathered so that tip_line can suggest one close to the mistyped
    // name.
    std::vector<std::string> names;
    for (const auto& entry : groups.groups) {
      names.push_back(entry.first);
    }
    return Error("Group '" + name + "' not found." + text::tip_line("group", name, names));
  }
  // The pointer refers into `groups`, so it is only usable while that object lives and while the
  // entry has not been erased from it.
  return &found->second;
}

Result<repo::GroupMembers> expand_files(const repo::Repo& repo,
                                        const std::vector<std::string>& files) {
  // A fresh workspace is built for each call, so targets are resolved against the repository as it
  // is now.
  link::Workspace workspace(repo);
  KESTL_TRY_ASSIGN(const std::vector<link::TargetResolution> resolutions,
                   link::resolve_targets(workspace, files, std::nullopt));
  repo::GroupMembers members;
  auto take = [&](const repo::ManagedFile& file) {
    // Members are stored in normalised form, the same form that rm and unlink later compare and
    // join with HOME.
    members.insert(repo::normalize_member(repo, file.rel));
  };
  for (const link::TargetResolution& resolution : resolutions) {
    std::visit(Overloaded{
                   [](const link::TargetResolution::NoTarget&) {},
                   [&](const link::TargetResolution::File& one) { take(one.file); },
                   [&](const link::TargetResolution::Directory& dir) {
                     // A directory target contributes every managed file that resolution found
                     // below it, not the directory itself.
                     for (const repo::ManagedFile& file : dir.files) {
                       take(file);
                     }
                   },
               },
               resolution.outcome);
  }
  return members;
}

void print_outcome(std::string_view label, int colour, std::string_view text) {
  ui::write_out(ui::result_line(ui::style_bold(label, colour), text));
}

void report_done(const link::FileSystem& files, std::string_view done, std::string_view would,
                 std::string_view member) {
  // Any tense other than done selects the would label, so a dry-run file system reports what would
  // happen.
  const std::string label = files.tense() == ui::Tense::done ? ui::style(done, ui::k_green)
                                                             : ui::style(would, ui::k_cyan);
  ui::write_out(ui::report_line(label, member));
}

void report_skipped(std::string_view member, std::string_view reason) {
  ui::write_out(ui::report_line(ui::style("Skipped:", ui::k_yellow),
                                std::string(member) + " (" + std::string(reason) + ")"));
}

}  // namespace group
}  // namespace kestl::commands
