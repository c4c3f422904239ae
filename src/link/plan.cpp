#include "link/plan.hpp"

#include <string>
#include <utility>

#include "ui/paint.hpp"
#include "ui/table.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::link {
namespace {

namespace stdfs = std::filesystem;

std::string delete_label(std::string_view how) {
  return ui::paint(std::string(ui::current_symbols().warn) + "Delete (" + std::string(how) + ")",
                   ui::k_yellow);
}

// What is at the HOME path of `file`; a path that cannot be examined counts as missing.
fs::FileKind home_kind(const stdfs::path& home, const repo::ManagedFile& file) {
  return fs::kind_of(home / file.rel).value_or(fs::FileKind::missing);
}

// Whether the HOME path holds something of the user's own rather than a link or nothing.
bool is_occupied(fs::FileKind kind) {
  return kind != fs::FileKind::missing && kind != fs::FileKind::symlink;
}

// One action for each of `files`, in their order: `decide` gives its kind from what is at its
// HOME path. With `needs_source`, a file whose source is gone is passed over first.
template <class Decide>
Result<Plan> plan_each(const stdfs::path& home, std::vector<repo::ManagedFile> files,
                       bool needs_source, const Decide& decide) {
  Plan plan{.files = std::move(files), .steps = {}};
  plan.steps.reserve(plan.files.size());
  for (const repo::ManagedFile& file : plan.files) {
    if (needs_source && !fs::exists(file.source)) {
      plan.steps.push_back({});
      continue;
    }
    const fs::FileKind kind = home_kind(home, file);
    KESTL_TRY_ASSIGN(const ActionKind decided, decide(file, kind));
    plan.steps.push_back({.kind = decided,
                          .removes_link = kind == fs::FileKind::symlink,
                          .not_a_symlink = is_occupied(kind)});
  }
  return plan;
}

}  // namespace

Action Plan::action(std::size_t i) const {
  return Action{.kind = steps[i].kind,
                .rel = files[i].rel,
                .source = files[i].source,
                .removes_link = steps[i].removes_link};
}

std::string store_label_text(const Action& action, ui::Tense tense) {
  std::string text(ui::in_tense(tense, "Added", "Would add"));
  if (action.nolink || action.kind == ActionKind::keep_stored) {
    text += " (nolink)";
  }
  if (action.replaces_stored) {
    text += ui::k_trash_note;
  }
  return text;
}

std::string row_label(const Action& action, ui::Tense tense) {
  // The table has no symbol for the trash and store labels, so a done one gets it here.
  const auto labelled = [tense](const std::string& text) {
    return tense == ui::Tense::done ? ui::done_label(text) : text;
  };
  switch (action.kind) {
    case ActionKind::create_link:
      return std::string(ui::in_tense(tense, "Created", "Would create"));
    case ActionKind::replace_link:
      return std::string(ui::in_tense(tense, "Updated", "Would update"));
    case ActionKind::trash_and_link:
      return labelled(std::string(ui::in_tense(tense, "Updated", "Would update")) +
                      std::string(ui::k_trash_note));
    case ActionKind::remove_link:
    case ActionKind::unlink:
      return std::string(ui::in_tense(tense, "Unlinked", "Would unlink"));
    case ActionKind::restore:
      return std::string(ui::in_tense(tense, "Restored", "Would restore"));
    case ActionKind::delete_to_trash:
      return delete_label("trash");
    case ActionKind::delete_purge:
      return delete_label("purge");
    case ActionKind::store:
    case ActionKind::keep_stored:
      return labelled(store_label_text(action, tense));
    case ActionKind::skip:
      return {};
  }
  return {};
}

std::optional<ActionKind> link_action(LinkState state, bool force) {
  switch (state) {
    case LinkState::linked:
      return std::nullopt;
    case LinkState::missing_link:
      return ActionKind::create_link;
    case LinkState::broken_symlink:
      return ActionKind::replace_link;
    case LinkState::not_a_symlink:
      return force ? std::optional(ActionKind::trash_and_link) : std::nullopt;
  }
  return std::nullopt;
}

Result<Plan> plan_restore(const stdfs::path& home, std::vector<repo::ManagedFile> files) {
  return plan_each(home, std::move(files), true,
                   [](const repo::ManagedFile& file, fs::FileKind kind) -> Result<ActionKind> {
                     // A rename would silently replace whatever the user keeps at the HOME path.
                     if (is_occupied(kind)) {
                       return Error("Cannot restore " + text::display_path(file.rel) +
                                    ": something that is not a symlink is in its place in HOME");
                     }
                     return ActionKind::restore;
                   });
}

Result<Plan> plan_unlink(const stdfs::path& home, std::vector<repo::ManagedFile> files) {
  return plan_each(home, std::move(files), false,
                   [](const repo::ManagedFile& /*file*/, fs::FileKind kind) -> Result<ActionKind> {
                     return kind == fs::FileKind::symlink ? ActionKind::unlink : ActionKind::skip;
                   });
}

Result<Plan> plan_delete(const stdfs::path& home, std::vector<repo::ManagedFile> files,
                         bool purge) {
  const ActionKind deletion = purge ? ActionKind::delete_purge : ActionKind::delete_to_trash;
  return plan_each(home, std::move(files), true,
                   [deletion](const repo::ManagedFile& /*file*/,
                              fs::FileKind /*kind*/) -> Result<ActionKind> { return deletion; });
}

}  // namespace kestl::link
