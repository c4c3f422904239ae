#pragma once

// The changes commands make to HOME and the repository, as values. A planner looks at the disk,
// changes nothing and decides every action and every refusal; execute.hpp carries the actions
// out, for real or as a dry run, so both print the same rows.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/primitives.hpp"
#include "repo/managed_file.hpp"
#include "repo/repo.hpp"
#include "ui/tense.hpp"
#include "util/result.hpp"

namespace kestl::link {

// One kind of change, each with its own row label.
enum class ActionKind {
  create_link,     // nothing at the HOME path: link it to the source
  replace_link,    // a link that leads elsewhere: replace it
  trash_and_link,  // the user's own file or directory: to the trash, then link
  remove_link,     // a link: remove it (apply: one into the repository of a path no longer managed)
  unlink,          // a link to the source: remove it and the HOME directories left empty
  restore,         // move the source back to the HOME path, replacing its link
  delete_to_trash,  // remove the link, the source goes to the trash
  delete_purge,     // remove the link, the source is erased
  store,            // move the HOME file to the source, then link it (or ignore it: nolink)
  keep_stored,      // a link to the source becomes a stored file that is never linked
  skip,             // nothing: the file is passed over
};

// One change of one managed file, as the executor carries it out. It names its paths without
// owning them: they belong to the plan or to the caller, and must outlive the action.
struct Action {
  ActionKind kind = ActionKind::skip;
  std::string_view rel{};     // HOME-relative path, as scanned
  std::string_view source{};  // the stored file, absolute
  // restore and delete: a link at the HOME path goes first.
  bool removes_link = false;
  // store: the HOME path is a link, whose file is copied; then the link goes.
  bool from_link = false;
  // store: a stored copy is there already and goes to the trash first.
  bool replaces_stored = false;
  // store: the stored file is never linked, its pattern goes to .kestlignore.
  bool nolink = false;
};

// The label of an action's row: what was done ("Created", "Updated (old moved to trash)" with
// the ok symbol) or, in the would tense, what would be ("Would create"). Deletions carry the
// yellow "⚠ Delete (trash)" or "⚠ Delete (purge)" in either tense.
std::string row_label(const Action& action, ui::Tense tense);

// The text of a store or keep_stored row's label before the ok symbol of a done one: "Added",
// "Added (nolink)", either followed by " (old moved to trash)"; "Would add …" in the would tense.
std::string store_label_text(const Action& action, ui::Tense tense);

// What a planner decided for one file.
struct Step {
  ActionKind kind = ActionKind::skip;
  bool removes_link = false;   // as Action's
  bool not_a_symlink = false;  // "{rel} is not a symlink" is said when the step's turn comes
};

// The actions of one command over a list of files, in the list's order: the files and one small
// step each, so that a plan for many files costs little beside the list itself.
struct Plan {
  std::vector<repo::ManagedFile> files;
  std::vector<Step> steps;

  // The action of files[i].
  Action action(std::size_t i) const;
};

// How a HOME path in `state` gets linked to its source: nothing when it is linked already, or
// when it holds something of the user's and `force` is off.
std::optional<ActionKind> link_action(LinkState state, bool force);

// restore: each file whose source exists moves back to HOME; the others are skipped. Fails,
// before anything changes, with "Cannot restore {rel}: something that is not a symlink is in its
// place in HOME" for the first file whose HOME path holds something other than a link.
Result<Plan> plan_restore(const std::filesystem::path& home, std::vector<repo::ManagedFile> files);

// unlink: each HOME path that is a link goes, wherever it points; a missing path is skipped, and
// anything else is skipped with the warning "{rel} is not a symlink".
Result<Plan> plan_unlink(const std::filesystem::path& home, std::vector<repo::ManagedFile> files);

// del: each file whose source exists loses its HOME link and its source (to the trash, or
// erased with `purge`); the others are skipped. Something other than a link at the HOME path
// stays, with the warning "{rel} is not a symlink".
Result<Plan> plan_delete(const std::filesystem::path& home, std::vector<repo::ManagedFile> files,
                         bool purge);

}  // namespace kestl::link
