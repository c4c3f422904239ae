#pragma once

// Carries out planned actions. Every change goes through one narrow file-system interface with
// two implementations: the real one, and the dry run, which accepts each change and makes none.
// Commands choose one of the two once and never ask again, so a dry run prints the rows and the
// summary the real run would print on the same state.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "link/plan.hpp"
#include "repo/repo.hpp"
#include "repo/variants.hpp"
#include "ui/table.hpp"
#include "ui/tense.hpp"
#include "util/result.hpp"

namespace kestl::link {

// The changes the link commands make to HOME and the repository.
class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  // What becomes of the changes: done, or in the dry run only accepted (would be done). Reports
  // of what was carried out here speak in this tense, and only done changes are committed.
  virtual ui::Tense tense() const = 0;
  // Links `link` to `source` when its directory exists and nothing is there yet; false, with
  // nothing changed, otherwise. The dry run always says false, so that its caller takes the way
  // that looks first and plans the same action.
  virtual bool link_if_free(const char* source, const char* link) = 0;
  // Creates the missing parents of `path`; paths come mostly in path order.
  virtual Result<void> make_parents(const std::filesystem::path& path) = 0;
  // Makes the symbolic link `link` whose content is `source`.
  virtual Result<void> link(const std::filesystem::path& source,
                            const std::filesystem::path& link) = 0;
  // Removes `path` when it is a symbolic link; anything else found there meanwhile stays, so
  // the step that follows fails rather than replace it.
  virtual Result<void> remove_link(const std::filesystem::path& path) = 0;
  // Removes a file or a link, or a directory with everything in it (never following links).
  virtual Result<void> erase(const std::filesystem::path& path) = 0;
  // Renames `from` to the new path `to`, copying across file systems; never replaces anything:
  // EEXIST when something is there. The dry run answers that too.
  virtual Result<void> move(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Copies the file at `from` (following a link) to the new path `to`; never replaces anything.
  virtual Result<void> copy(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Replaces the control file at `path` with `bytes` atomically, making its directory.
  virtual Result<void> write_control_file(const std::filesystem::path& path,
                                          std::string_view bytes) = 0;
  // Adds `pattern` to the repository's .kestlignore.
  virtual Result<void> add_ignore_pattern(const std::filesystem::path& root,
                                          std::string_view pattern) = 0;
  // Removes the directory `dir` when it is empty; false when it is not or cannot go.
  virtual bool remove_empty_directory(const std::filesystem::path& dir) = 0;
  // Moves `path` to the trash.
  virtual Result<void> trash(const std::filesystem::path& path) = 0;
  // Removes the directories left empty above root/rel, bottom up, never `root` itself.
  virtual void prune_empty_parents(const std::filesystem::path& root,
                                   const std::filesystem::path& rel) = 0;
  // The files of the repository at `root` as the changes made here would leave it, where that
  // differs from the disk; nothing when the disk already shows them (the real file system).
  virtual std::optional<repo::PlannedFiles> planned(const std::filesystem::path& root) const = 0;
};

// The file system a command changes: the real one, or the dry run's.
std::unique_ptr<FileSystem> make_file_system(bool dry_run);

// Carries out one action on `files`; home and root say where its paths lie. Stops at the first
// failing step, whose error names the path.
Result<void> execute(const Action& action, FileSystem& files, const repo::Repo& repo);

// Whether carrying out a store failed because something is at its source already: its move or
// copy met it (EEXIST). Every other step's error names its path.
bool is_already_stored(const Error& error);

// Links the HOME path `rel` to `source` unless it is linked there already or holds something
// of the user's own, replacing a link that leads elsewhere; gives the state it found.
Result<LinkState> link_file(FileSystem& files, const repo::Repo& repo, std::string_view rel,
                            std::string_view source);

// What a run of a plan did: the actions carried out (or planned in a dry run), the files passed
// over, and one row per action in plan order, all under the plan's one label.
struct ExecutionResult {
  std::size_t count = 0;
  std::size_t skipped = 0;
  ui::SameActionRows rows;
};

// Carries out the plan's actions in order with a progress line named `doing`, saying each
// action's warning when its turn comes (unless `quiet`). Stops at the first error; done actions
// stay done.
Result<ExecutionResult> execute_plan(Plan plan, FileSystem& files, const repo::Repo& repo,
                                     std::string_view doing, bool quiet);

}  // namespace kestl::link
