/*
 * Links each member of a named group into HOME, using the variant the active profile selects, and
 * prints a summary. run_apply loads the group and the profile, then walks the members under a
 * progress bar. apply_member decides for each member whether to skip it, count it as up to date,
 * or link it. The FileSystem chosen by dry_run carries out the links, and its tense marks the
 * summary line.
 */
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "commands/group/group.hpp"
#include "link/execute.hpp"
#include "link/workspace.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"
#include "ui/progress.hpp"
#include "ui/summary.hpp"
#include "util/fs.hpp"

namespace kestl::commands::group {
namespace {

namespace stdfs = std::filesystem;

// Per-outcome counts; linked and skipped also decide whether the summary is printed at all.
struct Tally {
  std::size_t linked = 0;
  std::size_t up_to_date = 0;
  std::size_t skipped = 0;
};

// Links HOME's path of one member to the variant the active profile uses, unless the path is
// already right or holds something other than a link.
Result<void> apply_member(const repo::Repo& repo, link::FileSystem& files,
                          std::optional<std::string_view> active, const std::string& member,
                          Tally& tally) {
  // Members outside HOME are skipped before any source path is built.
  if (!repo::member_inside_home(member)) {
    report_skipped(member, "outside HOME");
    ++tally.skipped;
    return {};
  }
  // The source depends on the active profile, which may be absent.
  stdfs::path source = repo::source_for(repo.root, active, member);
  if (!fs::exists(source)) {
    report_skipped(member, "source not in repo");
    ++tally.skipped;
    return {};
  }
  // link_file reports the state it found. linked means the path is already right, and
  // not_a_symlink means a real file stands in the way.
  KESTL_TRY_ASSIGN(const link::LinkState found,
                   link::link_file(files, repo, member, std::move(source).native()));
  if (found == link::LinkState::linked) {
    ++tally.up_to_date;
    return {};
  }
  if (found == link::LinkState::not_a_symlink) {
    report_skipped(member, "not a symlink, use --force?");
    ++tally.skipped;
    return {};
  }
  // Any other state means the member was linked now, or would be in a dry run.
  report_done(files, "Linked:", "Would link:", member);
  ++tally.linked;
  return {};
}

}  // namespace

Result<void> run_apply(const repo::Repo& repo, const GroupCommand::Apply& command) {
  KESTL_TRY_ASSIGN(repo::Groups groups, repo::load_groups(repo));
  KESTL_TRY_ASSIGN(const repo::GroupMembers* const members, find_group(groups, command.name));
  link::Workspace workspace(repo);
  KESTL_TRY_ASSIGN(const auto active, workspace.active_profile());
  Tally tally;
  const std::unique_ptr<link::FileSystem> files = link::make_file_system(command.dry_run);
  {
    ui::Progress progress("Linking", members->size());
    for (const std::string& member : *members) {
      progress.step(member);
      // The first member error aborts the run; links already made stay in place.
      KESTL_TRY(apply_member(repo, *files, active, member, tally));
    }
  }
  // If every member was already up to date, "Nothing to do." replaces the summary. An empty group
  // skips this and prints zero counts.
  if (!members->empty() && tally.linked == 0 && tally.skipped == 0) {
    ui::write_out(ui::style("Nothing to do.", ui::k_dim) + "\n");
    return {};
  }
  ui::write_out(ui::tense_mark(files->tense(), ui::styling_enabled()) +
                ui::style(std::to_string(tally.linked), ui::k_green) + " linked, " +
                ui::style(std::to_string(tally.up_to_date), ui::k_cyan) + " up-to-date, " +
                ui::style(std::to_string(tally.skipped), ui::k_yellow) + " skipped\n");
  return {};
}

}  // namespace kestl::commands::group
