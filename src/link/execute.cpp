#include "link/execute.hpp"

#include <cerrno>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "repo/ignore.hpp"
#include "repo/paths.hpp"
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
  bool dry_run() const override { return false; }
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

 private:
  fs::ParentMaker parents_;
};

class DryRunFileSystem final : public FileSystem {
 public:
  bool dry_run() const override { return true; }
  bool link_if_free(const char* /*source*/, const char* /*link*/) override { return false; }
  Result<void> make_parents(const stdfs::path& /*path*/) override { return {}; }
  Result<void> link(const stdfs::path& /*source*/, const stdfs::path& /*link*/) override {
    return {};
  }
  Result<void> remove_link(const stdfs::path& path) override { return forget(path); }
  Result<void> erase(const stdfs::path& path) override { return forget(path); }
  Result<void> move(const stdfs::path& /*from*/, const stdfs::path& to) override {
    return refuse_taken(to);
  }
  Result<void> copy(const stdfs::path& /*from*/, const stdfs::path& to) override {
    return refuse_taken(to);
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

 private:
  Result<void> forget(const stdfs::path& path) {
    gone_.insert(path);
    return {};
  }

  // A move or copy never replaces anything: where the real one would meet something, so does
  // the dry run, unless this run has removed it already.
  Result<void> refuse_taken(const stdfs::path& to) const {
    if (fs::kind_of(to).value_or(fs::FileKind::missing) != fs::FileKind::missing &&
        !gone_.contains(to)) {
      return Error::from_errno(EEXIST);
    }
    return {};
  }

  std::set<stdfs::path> gone_;  // removed in this run
};

// The repository directories a moved or deleted source may leave empty are pruned up to the
// root; a source outside the root leaves nothing there to prune.
void prune_source_parents(FileSystem& files, const repo::Repo& repo, std::string_view source) {
  if (const auto repo_rel = repo::home_relative(source, repo.root)) {
    files.prune_empty_parents(repo.root, *repo_rel);
  }
}

// The steps whose failures name the path they failed on.
Result<void> make_parents(FileSystem& files, const stdfs::path& path) {
  return with_context(files.make_parents(path),
                      "Failed to create directory: " + text::display_path(path.parent_path()));
}

Result<void> make_link(FileSystem& files, std::string_view source, const stdfs::path& link) {
  return with_context(files.link(source, link),
                      "Failed to create symlink: " + text::display_path(link));
}

Result<void> remove_link(FileSystem& files, const stdfs::path& link) {
  return with_context(files.remove_link(link),
                      "Failed to remove symlink: " + text::display_path(link));
}

Result<void> delete_source(FileSystem& files, const Action& action) {
  if (action.kind == ActionKind::delete_purge) {
    return files.erase(action.source);
  }
  return files.trash(action.source);
}

// Moves (or, from a link, copies) the HOME file into its storage, then links it back or, with
// nolink, keeps it out of the links and of git.
Result<void> store(FileSystem& files, const repo::Repo& repo, const Action& action,
                   const stdfs::path& home_path) {
  KESTL_TRY(files.make_parents(action.source));
  if (action.replaces_stored) {
    // The stored copy replaced may hold changes found nowhere else.
    KESTL_TRY(files.trash(action.source));
  }
  if (action.from_link) {
    KESTL_TRY(files.copy(home_path, action.source));
    KESTL_TRY(files.remove_link(home_path));
  } else {
    KESTL_TRY(files.move(home_path, action.source));
  }
  if (action.nolink) {
    return files.add_ignore_pattern(repo.root, repo::pattern_for_file(action.rel));
  }
  return files.link(action.source, home_path);
}

}  // namespace

std::unique_ptr<FileSystem> make_file_system(bool dry_run) {
  if (dry_run) {
    return std::make_unique<DryRunFileSystem>();
  }
  return std::make_unique<RealFileSystem>();
}

Result<void> execute(const Action& action, FileSystem& files, const repo::Repo& repo) {
  const stdfs::path home_path = repo.home / action.rel;
  switch (action.kind) {
    case ActionKind::create_link:
      KESTL_TRY(make_parents(files, home_path));
      return make_link(files, action.source, home_path);
    case ActionKind::trash_and_link:
      // What --force replaces is the user's own file or directory: it goes to the trash.
      KESTL_TRY(files.trash(home_path));
      return make_link(files, action.source, home_path);
    case ActionKind::replace_link:
      KESTL_TRY(remove_link(files, home_path));
      return make_link(files, action.source, home_path);
    case ActionKind::remove_link:
      return remove_link(files, home_path);
    case ActionKind::unlink:
      KESTL_TRY(remove_link(files, home_path));
      files.prune_empty_parents(repo.home, action.rel);
      return {};
    case ActionKind::restore:
      if (action.removes_link) {
        KESTL_TRY(remove_link(files, home_path));  // the link's directory is there
      } else {
        KESTL_TRY(make_parents(files, home_path));
      }
      KESTL_TRY(files.move(action.source, home_path));
      prune_source_parents(files, repo, action.source);
      return {};
    case ActionKind::delete_to_trash:
    case ActionKind::delete_purge:
      if (action.removes_link) {
        KESTL_TRY(remove_link(files, home_path));
      }
      KESTL_TRY(delete_source(files, action));
      prune_source_parents(files, repo, action.source);
      return {};
    case ActionKind::store:
      return store(files, repo, action, home_path);
    case ActionKind::keep_stored:
      KESTL_TRY(files.remove_link(home_path));
      return files.add_ignore_pattern(repo.root, repo::pattern_for_file(action.rel));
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
      result.rows.label = row_label(action, files.dry_run());
    }
    // A done file's rel becomes its row's target, so the rows of a large plan take the place of
    // texts already held.
    result.rows.targets.push_back(text::display_path(std::move(plan.files[i].rel)));
    ++result.count;
  }
  return result;
}

}  // namespace kestl::link
