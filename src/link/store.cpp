#include "link/store.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "link/primitives.hpp"
#include "repo/paths.hpp"
#include "repo/scan.hpp"
#include "repo/user_path.hpp"
#include "ui/print.hpp"
#include "ui/progress.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::link {
namespace {

namespace stdfs = std::filesystem;

// Where the directory entry `path` really is: its parent with every link resolved, and its own
// name, which may be a link itself.
stdfs::path real_location(const stdfs::path& path) {
  return fs::canonical_path(path.parent_path()).value_or(path.parent_path()) / path.filename();
}

bool is_ignored(const repo::GitignoreMatcher& matcher, const stdfs::path& rel) {
  return matcher.is_ignored(rel.native(), false);
}

// The command that keeps HOME's `rel` out of git, encrypted, as add's messages offer it.
std::string secret_add_command(std::string_view shown_rel) {
  return "`kestl secret add ~/" + std::string(shown_rel) + "`";
}

// A directory's files are walked as it is examined, before anything changes. Storing a target
// changes what lies in one that holds it or lies in it, so when targets nest, each after the first
// is walked again as its turn comes, as if nothing had been walked before.
void forget_stale_walks(std::vector<StoreTarget>& targets) {
  std::vector<std::string_view> reals;
  reals.reserve(targets.size());
  for (const StoreTarget& target : targets) {
    reals.push_back(target.real.native());
  }
  // In path order a path that holds others comes right before the first of them.
  std::sort(reals.begin(), reals.end(),
            [](std::string_view a, std::string_view b) { return repo::compare_paths(a, b) < 0; });
  const auto nested = std::adjacent_find(reals.begin(), reals.end(),
                                         [](std::string_view outer, std::string_view in) {
                                           return repo::path_starts_with(in, outer);
                                         });
  if (nested == reals.end()) {
    return;
  }
  for (auto target = std::next(targets.begin()); target != targets.end(); ++target) {
    target->files.reset();
  }
}

// Whether `dir` is a git repository of its own, said with a warning.
bool holds_git_repository(const stdfs::path& dir) {
  if (fs::kind_of(dir / ".git").value_or(fs::FileKind::missing) == fs::FileKind::missing) {
    return false;
  }
  ui::print_warning("Skipped " + text::display_path(dir) +
                    ": it is a git repository of its own. Add its files one by one if you "
                    "want them managed.");
  return true;
}

}  // namespace

Storer::Storer(const repo::Repo& repo, repo::Storage storage, stdfs::path storage_root,
               const repo::GitignoreMatcher& matcher, StoreOptions options, FileSystem& files)
    : repo_(repo),
      storage_(std::move(storage)),
      storage_root_(std::move(storage_root)),
      matcher_(matcher),
      files_(files),
      nolink_(options.nolink),
      force_(options.force),
      warn_credentials_(options.warn_secrets && !options.nolink),
      refuse_keys_(warn_credentials_ && !options.force),
      real_home_(fs::canonical_path(repo.home).value_or(repo.home)) {}

Result<std::vector<StoreTarget>> Storer::examine(const std::vector<std::string>& texts) {
  std::vector<StoreTarget> targets;
  for (const std::string& text : texts) {
    KESTL_TRY_ASSIGN(StoreTarget target, examine_one(text));
    targets.push_back(std::move(target));
  }
  forget_stale_walks(targets);
  return targets;
}

Result<StoreTarget> Storer::examine_one(std::string_view text) {
  if (text.empty()) {
    return Error("File does not exist: ");
  }
  StoreTarget target;
  target.path = repo::resolve_user_path(text, repo_.home);
  const std::string shown = text::display_path(target.path);
  Result<fs::FileKind> kind = fs::resolved_kind_of(target.path);
  if (!kind) {
    return std::move(kind).error().wrap("Cannot add " + shown);
  }
  if (*kind == fs::FileKind::missing) {
    return Error("File does not exist: " + shown);
  }
  if (*kind != fs::FileKind::regular && *kind != fs::FileKind::directory) {
    return Error("Unsupported path type: " + shown);
  }
  target.directory = *kind == fs::FileKind::directory;
  auto rel = repo::home_relative(target.path, repo_.home);
  if (!rel) {
    return Error("prefix not found");
  }
  target.rel = std::move(*rel);
  target.real = target.directory ? fs::canonical_path(target.path).value_or(target.path)
                                 : real_location(target.path);
  // Every file of HOME at once is never what was meant; a link to HOME would walk it too.
  if (target.rel.empty() || (target.directory && target.real == real_home_)) {
    return Error("Cannot add the home directory itself: " + shown +
                 ". Name the files or directories in it instead, for example `kestl add "
                 "~/.bashrc ~/.config/nvim`.");
  }
  if (const auto inside = repo::home_relative(target.real, real_root())) {
    return Error(inside->empty() ? "Cannot add the repository itself: " + shown
                                 : "Cannot add a path inside the repository: " + shown);
  }
  if (target.directory) {
    KESTL_TRY_ASSIGN(target.files, files_below(target.path));
  }
  KESTL_TRY(refuse_private_keys(target));
  return target;
}

Result<void> Storer::store(StoreTarget& target) {
  if (!target.directory) {
    return tally(store_file(target.path, target.rel, fs::is_symlink(target.path)));
  }
  if (target.files) {
    walked_ = std::move(*target.files);
  } else {
    KESTL_TRY_ASSIGN(walked_, files_below(target.path));
  }
  ui::Progress progress("Adding", walked_.size());
  for (const std::string& below : walked_) {
    const stdfs::path rel = target.rel / below;
    progress.step(rel.native());
    // The walk never follows links and names only regular files.
    if (!is_ignored(matcher_, rel)) {
      KESTL_TRY(tally(store_file(target.path / below, rel, false)));
    }
  }
  return {};
}

JustLinked Storer::take_just_linked(const StoreTarget& target) {
  return {storage_root_.native(), target.rel.native(), std::exchange(walked_, {})};
}

// Refuses a file of the target that would be stored and holds a private key, which git would
// keep in plain text for good; force, nolink (the file stays out of git) and warn_secrets = false
// let it through. Only a file whose place or name suggests a key (repo::secret_hint) is read, and
// only its first repo::k_key_prefix_size bytes; every other file costs a look at its name.
Result<void> Storer::refuse_private_keys(const StoreTarget& target) {
  if (!refuse_keys_) {
    return {};
  }
  if (!target.directory) {
    return refuse_private_key(target.path, target.rel, repo::secret_hint(target.rel.native()));
  }
  std::string rel = target.rel.native() + '/';
  const std::size_t dir_size = rel.size();
  for (const std::string& below : *target.files) {
    rel.replace(dir_size, std::string::npos, below);
    const repo::SecretHint hint = repo::secret_hint(rel);
    if (hint != repo::SecretHint::none) {
      KESTL_TRY(refuse_private_key(target.path / below, target.rel / below, hint));
    }
  }
  return {};
}

// The refusal of one file with the hint its rel gives.
Result<void> Storer::refuse_private_key(const stdfs::path& home_path, const stdfs::path& rel,
                                        repo::SecretHint hint) const {
  if ((hint != repo::SecretHint::key_name && hint != repo::SecretHint::key_bundle) ||
      passed_over(rel, is_linked(home_path, rel, fs::is_symlink(home_path)))) {
    return {};
  }
  std::string why = "a PKCS#12 file holds a private key";
  if (hint == repo::SecretHint::key_name) {
    KESTL_TRY_ASSIGN(
        const std::string start,
        with_context(fs::read_prefix(home_path, repo::k_key_prefix_size),
                     "Cannot look for a private key in " + text::display_path(home_path)));
    if (!repo::holds_private_key(start)) {
      return {};
    }
    why = "it holds a private key";
  }
  const std::string shown_rel = text::display_path(rel);
  return Error("Refusing to add ~/" + shown_rel + ": " + why +
               ", which git would keep in plain text.\n\n  tip: " + secret_add_command(shown_rel) +
               " keeps it encrypted instead; --force adds it anyway");
}

// Whether the HOME path is already a link to its stored copy. `is_link`: whether it is a link.
bool Storer::is_linked(const stdfs::path& home_path, const stdfs::path& rel, bool is_link) const {
  return is_link && link_points_to(home_path, storage_root_ / rel);
}

// Whether store_file passes over the file, storing nothing. A name the scan never reports would
// vanish from every listing while its link stayed.
bool Storer::passed_over(const stdfs::path& rel, bool linked) const {
  return is_ignored(matcher_, rel) || !repo::reported_in_storage(rel) || (linked && !nolink_);
}

Result<void> Storer::tally(Result<std::optional<ui::ActionRow>> outcome) {
  KESTL_TRY_ASSIGN(std::optional<ui::ActionRow> row, std::move(outcome));
  if (!row) {
    ++skipped_;
    return {};
  }
  ++count_;
  rows_.push_back(std::move(*row));
  return {};
}

// The row of a stored file, or nothing when it is passed over. `is_link`: whether the HOME path
// is a symbolic link.
Result<std::optional<ui::ActionRow>> Storer::store_file(const stdfs::path& home_path,
                                                        const stdfs::path& rel, bool is_link) {
  const stdfs::path dest = storage_root_ / rel;
  const bool linked = is_linked(home_path, rel, is_link);
  if (passed_over(rel, linked)) {
    return std::nullopt;
  }
  const std::string shown_rel = text::display_path(rel);
  if (warn_credentials_ && repo::secret_hint(rel.native()) == repo::SecretHint::credentials) {
    ui::print_warning_to_stderr("~/" + shown_rel +
                                " usually holds credentials, which git keeps in plain text; " +
                                secret_add_command(shown_rel) + " keeps it encrypted instead");
  }
  KESTL_TRY_ASSIGN(const Action action, plan_file(home_path, rel, dest, is_link, linked));
  if (const Result<void> done = execute(action, files_, repo_); !done) {
    if (is_already_stored(done.error())) {
      return already_stored(shown_rel);
    }
    return done.error();
  }
  const std::string text = store_label_text(action, files_.tense());
  return ui::ActionRow{files_.tense() == ui::Tense::would ? text : done_label(text),
                       storage_.name() + "/" + shown_rel};
}

// How the file gets stored at `dest`. Only force, which replaces a stored copy, looks for one
// first; otherwise the move or copy refuses to replace it. The action names rel and dest.
Result<Action> Storer::plan_file(const stdfs::path& home_path, const stdfs::path& rel,
                                 const stdfs::path& dest, bool is_link, bool linked) {
  Action action{
      .kind = ActionKind::store, .rel = rel.native(), .source = dest.native(), .nolink = nolink_};
  if (linked) {
    action.kind = ActionKind::keep_stored;
    return action;
  }
  if (force_) {
    KESTL_TRY_ASSIGN(const fs::FileKind stored, fs::kind_of(dest));
    action.replaces_stored = stored != fs::FileKind::missing;
  }
  action.from_link = is_link;
  KESTL_TRY(check_destination(home_path, rel, action.replaces_stored && is_link));
  return action;
}

Error Storer::already_stored(const std::string& shown_rel) const {
  return Error("File already exists in profile '" + storage_.name() + "': " + shown_rel +
               ". Use --force to replace it.");
}

// The stored copy is replaced and written through its directory, so both must really be in
// the repository: a storage directory linked into HOME would make dest the file being stored.
// A HOME link being stored must not lead into the copy that is about to be removed.
Result<void> Storer::check_destination(const stdfs::path& home_path, const stdfs::path& rel,
                                       bool replacing_with_link) {
  const stdfs::path dest = storage_root_ / rel;
  const stdfs::path real_dest = real_directory(rel.parent_path()) / rel.filename();
  if (!repo::is_inside_home(real_dest, real_root())) {
    return Error("Cannot store " + text::display_path(home_path) + ": " + text::display_path(dest) +
                 " leads out of the repository");
  }
  if (replacing_with_link) {
    const auto pointed = fs::canonical_path(home_path);
    if (pointed && repo::is_inside_home(*pointed, real_dest)) {
      return Error("Cannot replace " + text::display_path(dest) + ": " +
                   text::display_path(home_path) + " links into it");
    }
  }
  return {};
}

// The storage directory `rel_dir` with every link resolved. real_dirs_[k] is that of the first
// k components of the directory asked about last, and a directory is resolved from the one
// above it: files come in path order, so one met for the first time costs one lstat, where
// resolving its whole path costs a readlink per component. Nothing a Storer does changes the
// answers meanwhile, as only files are moved and linked.
const stdfs::path& Storer::real_directory(const stdfs::path& rel_dir) {
  if (real_dirs_.empty()) {
    real_dirs_.push_back(fs::canonical_path(storage_root_).value_or(storage_root_));
  }
  stdfs::path dir = storage_root_;
  std::size_t depth = 0;
  auto name = rel_dir.begin();
  for (auto last = last_dir_.begin();
       name != rel_dir.end() && last != last_dir_.end() && *name == *last; ++name, ++last) {
    dir /= *name;
    ++depth;
  }
  real_dirs_.resize(depth + 1);
  for (; name != rel_dir.end(); ++name) {
    dir /= *name;
    real_dirs_.push_back(fs::is_symlink(dir) ? fs::canonical_path(dir).value_or(dir)
                                             : real_dirs_.back() / *name);
  }
  last_dir_ = rel_dir;
  return real_dirs_.back();
}

// ui::done_label asks each time whether standard output is a terminal; the rows of one run
// repeat a few labels.
const std::string& Storer::done_label(const std::string& text) {
  auto [label, added] = done_labels_.try_emplace(text);
  if (added) {
    label->second = ui::done_label(text);
  }
  return label->second;
}

// The regular files below `dir`, relative to it, in path order. Links are not followed, and the
// repository is never entered: its files would be moved into itself. Nor is a git repository of
// its own (a directory holding ".git"), whose internals would be moved and linked, breaking it;
// git passes over such a directory too, and its files can still be added one by one. Texts, not
// paths: a path keeps each of its components apart, ten times the memory for a large directory.
Result<std::vector<std::string>> Storer::files_below(const stdfs::path& dir) const {
  std::vector<std::string> files;
  if (holds_git_repository(dir)) {
    return files;
  }
  // Asked for each walk: an earlier target of this run may have created the repository.
  const std::optional<fs::FileId> root = fs::file_id(repo_.root);
  const auto visit = [&](const fs::DirEntry& entry) {
    if (entry.kind == fs::FileKind::regular) {
      files.push_back(entry.rel.native());
    }
    return entry.kind != fs::FileKind::directory ||
           (!(root && fs::file_id(entry.path) == root) && !holds_git_repository(entry.path));
  };
  KESTL_TRY(
      with_context(fs::walk(dir, visit), "Failed to read directory " + text::display_path(dir)));
  std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    return repo::compare_paths(a, b) < 0;
  });
  return files;
}

// The repository root with links resolved once it exists; until then as configured.
const stdfs::path& Storer::real_root() {
  if (!real_root_found_) {
    const auto real = fs::canonical_path(repo_.root);
    real_root_found_ = real.has_value();
    real_root_ = real.value_or(repo_.root);
  }
  return real_root_;
}

}  // namespace kestl::link
