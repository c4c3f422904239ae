#include "link/apply.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "link/execute.hpp"
#include "link/plan.hpp"
#include "link/primitives.hpp"
#include "repo/paths.hpp"
#include "repo/scan.hpp"
#include "repo/variants.hpp"
#include "ui/print.hpp"
#include "ui/progress.hpp"
#include "ui/summary.hpp"
#include "ui/table.hpp"
#include "ui/trash.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::link {
namespace {

namespace stdfs = std::filesystem;

// Whether `path` is <dir>/<rel>, compared as text: this runs for every managed file.
bool is_joined(std::string_view path, std::string_view dir, std::string_view rel) {
  return path.size() == dir.size() + 1 + rel.size() && path.starts_with(dir) &&
         path[dir.size()] == '/' && path.ends_with(rel);
}

class Applier {
 public:
  Applier(const repo::Repo& repo, FileSystem& files, const ApplyOptions& options)
      : repo_(repo), options_(options), files_(files) {}

  // The HOME path of an effective file: correct it, or in check mode report it.
  Result<void> link_effective(const std::string& rel, const std::string& source) {
    // source_for found any other source on disk a moment ago; only its fallback is unchecked.
    if (is_joined(source, repo_.root.native(), rel) && !fs::exists(source.c_str())) {
      return {};
    }
    if (was_just_linked(rel, source)) {
      in_missing_run_ = false;
      ++unchanged_;
      add_verbose_row("Unchanged", rel);
      return {};
    }
    // Missing links come in runs (a new machine, a new directory): while they do, making the
    // link straight away spares the readlink that would find that out first. Anything at the
    // path, or a missing directory, takes the way below, which also tells whether the run goes on.
    if (!options_.check && in_missing_run_ &&
        files_.link_if_free(source.c_str(), join_home(repo_.home, rel).c_str())) {
      ++created_;
      add_row(row_label(Action{.kind = ActionKind::create_link}, files_.tense()), rel);
      return {};
    }
    const LinkState state = link_state(repo_.home, rel, source);
    in_missing_run_ = state == LinkState::missing_link;
    if (state == LinkState::linked) {
      ++unchanged_;
      add_verbose_row("Unchanged", rel);
      return {};
    }
    if (options_.check) {
      ++issues_;
      add_row(state == LinkState::broken_symlink ? "Broken"
              : state == LinkState::missing_link ? "Missing"
                                                 : "Conflict",
              rel);
      return {};
    }
    std::optional<ActionKind> kind = link_action(state, options_.force);
    if (kind == ActionKind::trash_and_link && overlaps_repository(repo_.home / rel, rel)) {
      kind.reset();
    }
    if (!kind) {
      ++unchanged_;
      passed_over_ += options_.force ? 0 : 1;
      add_verbose_row("Skipped", rel);
      return {};
    }
    if (*kind == ActionKind::create_link) {
      ++created_;
    } else {
      ++updated_;
    }
    const Action action{.kind = *kind, .rel = rel, .source = source};
    KESTL_TRY(execute(action, files_, repo_));
    add_row(row_label(action, files_.tense()), rel);
    return {};
  }

  // The HOME path of a file that is not effective: a link into the repository there goes.
  Result<void> unlink_stale(const std::string& rel) {
    const stdfs::path target = repo_.home / rel;
    const auto pointed = resolve_link_target(target);
    if (!pointed || !repo::is_inside_home(*pointed, repo_.root)) {
      return {};
    }
    if (options_.check) {
      ++issues_;
      add_row("Unexpected", rel);
      return {};
    }
    ++removed_;
    const Action action{.kind = ActionKind::remove_link, .rel = rel};
    KESTL_TRY(execute(action, files_, repo_));
    add_row(row_label(action, files_.tense()), rel);
    return {};
  }

  // Files left unlinked because something of the user's own is at their HOME path; without this
  // line a first apply on a new machine would look complete.
  void warn_about_passed_over() const {
    if (passed_over_ > 0 && !options_.quiet) {
      ui::print_warning_to_stderr(
          std::to_string(passed_over_) +
          " file(s) not linked: something else is at the HOME path (see `kestl status`; `kestl "
          "apply --force` replaces it, keeping the old file in the trash)");
    }
  }

  Result<void> report() const {
    ui::print_action_table(rows_, options_.quiet);
    if (!options_.check) {
      ui::print_summary(ui::Links{created_, updated_, removed_, unchanged_}, files_.tense(),
                        options_.quiet);
      warn_about_passed_over();
      return {};
    }
    ui::print_summary(ui::Check{unchanged_ + issues_, issues_}, files_.tense(), options_.quiet);
    if (issues_ > 0) {
      return Error("apply check failed: " + std::to_string(issues_) + " managed file" +
                   (issues_ == 1 ? " is" : "s are") + " not correctly linked");
    }
    return {};
  }

 private:
  void add_row(std::string label, const std::string& rel) {
    rows_.push_back({std::move(label), text::display_path(rel)});
  }

  void add_verbose_row(const char* label, const std::string& rel) {
    if (options_.verbose && !options_.quiet) {
      add_row(label, rel);
    }
  }

  // Whether the command that runs this apply has just linked `rel` to `source`. The files apply
  // visits below the command's directory come in the order of its names, so one cursor passes
  // over them once.
  bool was_just_linked(const std::string& rel, std::string_view source) {
    const JustLinked* linked = options_.just_linked;
    if (linked == nullptr || rel.size() <= linked->dir.size() ||
        !repo::path_starts_with(rel, linked->dir)) {
      return false;
    }
    const std::string_view name = std::string_view(rel).substr(linked->dir.size() + 1);
    const std::vector<std::string>& names = linked->names;
    while (next_linked_ < names.size() && repo::compare_paths(names[next_linked_], name) < 0) {
      ++next_linked_;
    }
    return next_linked_ < names.size() && names[next_linked_] == name &&
           is_joined(source, linked->storage_dir, rel);
  }

  // --force moves what occupies a HOME path to the trash. When a linked directory (or a managed
  // name that happens to be the repository's) puts that path inside the repository or makes it
  // hold the repository, that would take stored files out of it, so it is left with a warning.
  bool overlaps_repository(const stdfs::path& target, const std::string& rel) {
    if (!real_root_) {
      real_root_ = fs::canonical_path(repo_.root).value_or(repo_.root);
    }
    const auto real_target = fs::canonical_path(target);
    if (!real_target || (!repo::is_inside_home(*real_target, *real_root_) &&
                         !repo::is_inside_home(*real_root_, *real_target))) {
      return false;
    }
    ui::print_warning(text::display_path(rel) +
                      " was not replaced: it is inside the repository or holds it");
    return true;
  }

  const repo::Repo& repo_;
  const ApplyOptions& options_;
  FileSystem& files_;
  std::size_t created_ = 0;
  std::size_t updated_ = 0;
  std::size_t removed_ = 0;
  std::size_t unchanged_ = 0;
  std::size_t passed_over_ = 0;  // not linked: something of the user's is at the HOME path
  std::size_t issues_ = 0;
  bool in_missing_run_ = true;   // whether the last HOME path looked at held nothing
  std::size_t next_linked_ = 0;  // in options_.just_linked->names: the first not passed yet
  std::vector<ui::ActionRow> rows_;
  std::optional<stdfs::path> real_root_;
};

}  // namespace

Result<void> apply_links(Workspace& workspace, FileSystem& files, const ApplyOptions& options) {
  const repo::Repo& repo = workspace.repo();
  KESTL_TRY_ASSIGN(const auto active, workspace.active_profile());
  // A dry run's earlier steps (the moves of a profile transfer) are part of what it links.
  const std::optional<repo::PlannedFiles> planned = files.planned(repo.root);
  Applier applier(repo, files, options);
  // The indicator goes before the report; it counts once the scan is whole.
  std::optional<ui::Progress> progress;
  KESTL_TRY(repo::for_each_scanned_rel(
      repo.root, active,
      [&](std::size_t rels) { progress.emplace(options.check ? "Checking" : "Linking", rels); },
      [&](const std::string& rel, const repo::ManagedFile* effective) {
        progress->step(rel);
        return effective ? applier.link_effective(rel, effective->source)
                         : applier.unlink_stale(rel);
      },
      planned ? &*planned : nullptr));
  progress.reset();
  return applier.report();
}

}  // namespace kestl::link
