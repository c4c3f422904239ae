#include "link/execute.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "repo/ignore.hpp"
#include "repo/paths.hpp"
#include "repo/scan.hpp"
#include "ui/print.hpp"
#include "ui/progress.hpp"
#include "ui/trash.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::link {
namespace {

namespace stdfs = std::filesystem;

class RealFileSystem final : public FileSystem {
 public:
  ui::Tense tense() const override { return ui::Tense::done; }
  bool link_if_free(const char* source, const char* link) override {
    return fs::try_create_symlink(source, link);
  }
  Result<void> make_parents(const stdfs::path& path) override {
    return parents_.make_parent_of(path);
  }
  Result<void> link(const stdfs::path& source, const stdfs::path& link) override {
    return fs::create_symlink(source, link);
  }
  Result<void> remove_link(const stdfs::path& path) override {
    KESTL_TRY(fs::unlink_if_symlink(path));
    return {};
  }
  Result<void> erase(const stdfs::path& path) override { return fs::remove_path(path); }
  Result<void> move(const stdfs::path& from, const stdfs::path& to) override {
    return fs::move(from, to);
  }
  Result<void> copy(const stdfs::path& from, const stdfs::path& to) override {
    return fs::copy_file(from, to);
  }
  Result<void> write_control_file(const stdfs::path& path, std::string_view bytes) override {
    KESTL_TRY(fs::create_directories(path.parent_path()));
    return fs::write_atomic(path, bytes);
  }
  Result<void> add_ignore_pattern(const stdfs::path& root, std::string_view pattern) override {
    return repo::add_ignore_pattern(root, pattern);
  }
  bool remove_empty_directory(const stdfs::path& dir) override {
    return fs::remove_empty_directory(dir);
  }
  Result<void> trash(const stdfs::path& path) override { return ui::move_to_trash(path); }
  void prune_empty_parents(const stdfs::path& root, const stdfs::path& rel) override {
    link::prune_empty_parents(root, rel);
  }
  std::optional<repo::PlannedFiles> planned(const stdfs::path& /*root*/) const override {
    return std::nullopt;
  }

 private:
  fs::ParentMaker parents_;
};

class DryRunFileSystem final : public FileSystem {
 public:
  ui::Tense tense() const override { return ui::Tense::would; }
  bool link_if_free(const char* /*source*/, const char* /*link*/) override { return false; }
  Result<void> make_parents(const stdfs::path& /*path*/) override { return {}; }
  Result<void> link(const stdfs::path& /*source*/, const stdfs::path& /*link*/) override {
    return {};
  }
  Result<void> remove_link(const stdfs::path& path) override { return forget(path); }
  Result<void> erase(const stdfs::path& path) override { return forget(path); }
  Result<void> move(const stdfs::path& from, const stdfs::path& to) override {
    KESTL_TRY(refuse_taken(to));
    static_cast<void>(forget(from));
    return place(to);
  }
  Result<void> copy(const stdfs::path& /*from*/, const stdfs::path& to) override {
    KESTL_TRY(refuse_taken(to));
    return place(to);
  }
  Result<void> write_control_file(const stdfs::path& /*path*/,
                                  std::string_view /*bytes*/) override {
    return {};
  }
  Result<void> add_ignore_pattern(const stdfs::path& /*root*/,
                                  std::string_view /*pattern*/) override {
    return {};
  }
  bool remove_empty_directory(const stdfs::path& /*dir*/) override { return true; }
  Result<void> trash(const stdfs::path& path) override { return forget(path); }
  void prune_empty_parents(const stdfs::path& /*root*/, const stdfs::path& /*rel*/) override {}
  std::optional<repo::PlannedFiles> planned(const stdfs::path& root) const override {
    repo::PlannedFiles files;
    for (const stdfs::path& path : placed_) {
      if (std::optional<repo::ManagedFile> stored = repo::stored_file(root, path)) {
        files.added.push_back(std::move(*stored));
      }
    }
    std::stable_sort(files.added.begin(), files.added.end(),
                     [](const repo::ManagedFile& a, const repo::ManagedFile& b) {
                       return repo::compare_paths(a.rel, b.rel) < 0;
                     });
    for (const stdfs::path& path : gone_) {
      files.removed.insert(path.native());
    }
    return files;
  }

 private:
  Result<void> forget(const stdfs::path& path) {
    placed_.erase(path);
    gone_.insert(path);
    return {};
  }

  Result<void> place(const stdfs::path& path) {
    gone_.erase(path);
    placed_.insert(path);
    return {};
  }

  // A move or copy never replaces anything: where the real one would meet something, so does
  // the dry run, unless this run has removed it already; and so does a file this run has put
  // there.
  Result<void> refuse_taken(const stdfs::path& to) const {
    const bool on_disk = fs::kind_of(to).value_or(fs::FileKind::missing) != fs::FileKind::missing;
    if ((on_disk && !gone_.contains(to)) || placed_.contains(to)) {
      return Error::from_errno(EEXIST);
    }
    return {};
  }

  std::set<stdfs::path> gone_;    // removed in this run
  std::set<stdfs::path> placed_;  // moved or copied there in this run
};

// The repository directories a moved or deleted source may leave empty are pruned up to the
// root; a source outside the root leaves nothing there to prune.
void prune_source_parents(FileSystem& files, const repo::Repo& repo, std::string_view source) {
  if (const auto repo_rel = repo::home_relative(source, repo.root)) {
    files.prune_empty_parents(repo.root, *repo_rel);
  }
}

// The steps whose failures name the path they failed on. The name is only made on failure:
// these run once per file.
template <class Describe>
Result<void> naming(Result<void> done, const Describe& describe) {
  if (!done) {
    return std::move(done).error().wrap(describe());
  }
  return {};
}

Result<void> make_parents(FileSystem& files, const stdfs::path& path) {
  return naming(files.make_parents(path), [&] {
    return "Failed to create directory: " + text::display_path(path.parent_path());
  });
}

Result<void> make_link(FileSystem& files, std::string_view source, const stdfs::path& link) {
  return naming(files.link(source, link),
                [&] { return "Failed to create symlink: " + text::display_path(link); });
}

Result<void> remove_link(FileSystem& files, const stdfs::path& link) {
  return naming(files.remove_link(link),
                [&] { return "Failed to remove symlink: " + text::display_path(link); });
}

Result<void> delete_source(FileSystem& files, const Action& action) {
  if (action.kind == ActionKind::delete_purge) {
    return files.erase(action.source);
  }
  return files.trash(action.source);
}

// Where an action changes things: its HOME path, and the repository its source lies in.
struct Places {
  const repo::Repo& repo;
  stdfs::path home_path;
};

// Replaces what is at the HOME path (done by `clear`) with a link to the source.
template <class Clear>
Result<void> link_after(FileSystem& files, const Action& action, const Places& at, Clear clear) {
  KESTL_TRY(clear());
  return make_link(files, action.source, at.home_path);
}

Result<void> unlink_home(FileSystem& files, const Action& action, const Places& at) {
  KESTL_TRY(remove_link(files, at.home_path));
  files.prune_empty_parents(at.repo.home, action.rel);
  return {};
}

Result<void> restore(FileSystem& files, const Action& action, const Places& at) {
  // Without a link there, the HOME path's directories may be missing too.
  KESTL_TRY(action.removes_link ? remove_link(files, at.home_path)
                                : make_parents(files, at.home_path));
  KESTL_TRY(files.move(action.source, at.home_path));
  prune_source_parents(files, at.repo, action.source);
  return {};
}

Result<void> remove_managed(FileSystem& files, const Action& action, const Places& at) {
  if (action.removes_link) {
    KESTL_TRY(remove_link(files, at.home_path));
  }
  KESTL_TRY(delete_source(files, action));
  prune_source_parents(files, at.repo, action.source);
  return {};
}

// Takes the HOME file into the storage: a move, or from a link a copy, after which the link goes.
Result<void> take_in(FileSystem& files, const Action& action, const Places& at) {
  if (!action.from_link) {
    return files.move(at.home_path, action.source);
  }
  KESTL_TRY(files.copy(at.home_path, action.source));
  return files.remove_link(at.home_path);
}

Result<void> ignore_file(FileSystem& files, const Action& action, const Places& at) {
  return files.add_ignore_pattern(at.repo.root, repo::pattern_for_file(action.rel));
}

// Moves (or, from a link, copies) the HOME file into its storage, then links it back or, with
// nolink, keeps it out of the links and of git.
Result<void> store(FileSystem& files, const Action& action, const Places& at) {
  // Named, so that only the move or copy below can fail with a bare EEXIST (is_already_stored).
  KESTL_TRY(make_parents(files, stdfs::path(action.source)));
  if (action.replaces_stored) {
    // The stored copy replaced may hold changes found nowhere else.
    KESTL_TRY(files.trash(action.source));
  }
  KESTL_TRY(take_in(files, action, at));
  if (action.nolink) {
    return ignore_file(files, action, at);
  }
  return files.link(action.source, at.home_path);
}

Result<void> keep_stored(FileSystem& files, const Action& action, const Places& at) {
  KESTL_TRY(files.remove_link(at.home_path));
  return ignore_file(files, action, at);
}

}  // namespace

std::unique_ptr<FileSystem> make_file_system(bool dry_run) {
  if (dry_run) {
    return std::make_unique<DryRunFileSystem>();
  }
  return std::make_unique<RealFileSystem>();
}

Result<void> execute(const Action& action, FileSystem& files, const repo::Repo& repo) {
  const Places at{repo, repo.home / action.rel};
  switch (action.kind) {
    case ActionKind::create_link:
      return link_after(files, action, at, [&] { return make_parents(files, at.home_path); });
    case ActionKind::trash_and_link:
      // What --force replaces is the user's own file or directory: it goes to the trash.
      return link_after(files, action, at, [&] { return files.trash(at.home_path); });
    case ActionKind::replace_link:
      return link_after(files, action, at, [&] { return remove_link(files, at.home_path); });
    case ActionKind::remove_link:
      return remove_link(files, at.home_path);
    case ActionKind::unlink:
      return unlink_home(files, action, at);
    case ActionKind::restore:
      return restore(files, action, at);
    case ActionKind::delete_to_trash:
    case ActionKind::delete_purge:
      return remove_managed(files, action, at);
    case ActionKind::store:
      return store(files, action, at);
    case ActionKind::keep_stored:
      return keep_stored(files, action, at);
    case ActionKind::skip:
      return {};
  }
  return {};
}

bool is_already_stored(const Error& error) {
  return error.causes().empty() && error.os_error() == EEXIST;
}

Result<LinkState> link_file(FileSystem& files, const repo::Repo& repo, std::string_view rel,
                            std::string_view source) {
  const LinkState state = link_state(repo.home, rel, source);
  if (const std::optional<ActionKind> kind = link_action(state, false)) {
    KESTL_TRY(execute(Action{.kind = *kind, .rel = rel, .source = source}, files, repo));
  }
  return state;
}

Result<ExecutionResult> execute_plan(Plan plan, FileSystem& files, const repo::Repo& repo,
                                     std::string_view doing, bool quiet) {
  ExecutionResult result;
  // Every file usually gets a row: one allocation, never a copy of the rows while they grow.
  result.rows.targets.reserve(plan.files.size());
  ui::Progress progress(doing, plan.files.size());
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    const Action action = plan.action(i);
    progress.step(action.rel);
    if (plan.steps[i].not_a_symlink && !quiet) {
      ui::print_warning(text::display_path(action.rel) + " is not a symlink");
    }
    if (action.kind == ActionKind::skip) {
      ++result.skipped;
      continue;
    }
    KESTL_TRY(execute(action, files, repo));
    if (result.rows.label.empty()) {
      result.rows.label = row_label(action, files.tense());
    }
    // A done file's rel becomes its row's target, so the rows of a large plan take the place of
    // texts already held.
    result.rows.targets.push_back(text::display_path(std::move(plan.files[i].rel)));
    ++result.count;
  }
  return result;
}

}  // namespace kestl::link
