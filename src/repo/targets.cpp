#include "repo/targets.hpp"

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>

#include "repo/paths.hpp"
#include "repo/profile_store.hpp"
#include "repo/scan.hpp"
#include "repo/storage.hpp"
#include "repo/user_path.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::repo {
namespace {

namespace stdfs = std::filesystem;

// Whether a metadata query that follows links finds a regular file.
bool is_file(const stdfs::path& path) {
  const Result<fs::FileKind> kind = fs::resolved_kind_of(path);
  return kind && *kind == fs::FileKind::regular;
}

// The profile store and the scan, each read at most once per resolution and only when a step
// needs it, so that a broken store does not matter to a resolution that never looks at it.
class RepositoryState {
 public:
  explicit RepositoryState(const Repo& repo) : repo_(repo) {}

  Result<const Profiles*> profiles() {
    if (!profiles_) {
      KESTL_TRY_ASSIGN(profiles_, load_profiles(repo_.root));
    }
    return &*profiles_;
  }

  Result<const std::vector<ManagedFile>*> files() {
    if (!files_) {
      KESTL_TRY_ASSIGN(files_, scan_repository(repo_.root));
    }
    return &*files_;
  }

  // The scan, handed over for good by the last step that needs it: a large one is not copied.
  Result<std::vector<ManagedFile>> take_files() {
    KESTL_TRY(files());
    std::vector<ManagedFile> taken = std::move(*files_);
    files_.reset();
    return taken;
  }

 private:
  const Repo& repo_;
  std::optional<Profiles> profiles_;
  std::optional<std::vector<ManagedFile>> files_;
};

// The root is the legacy storage, but it also holds the repository's own files (.git,
// .kestl, .gitignore, the storages themselves). A file there counts only when the scan reports
// it under this rel; otherwise "del .git/config" typed in HOME would reach the repository's
// own configuration.
Result<bool> is_legacy_file(RepositoryState& state, const stdfs::path& rel,
                            const stdfs::path& source) {
  KESTL_TRY_ASSIGN(const auto* files, state.files());
  // The source as a path: it may be spelled with redundant separators.
  return std::any_of(files->begin(), files->end(), [&](const ManagedFile& file) {
    return file.rel == rel.native() && stdfs::path(file.source) == source;
  });
}

// The name of the storage a source from source_for lies in, as the scan names it.
std::string storage_of(const stdfs::path& root, const stdfs::path& source) {
  const std::vector<stdfs::path> names = path_names(home_relative(source, root).value_or(source));
  if (names.size() >= 2 && names[0].native() == k_common_dir) {
    return std::string(Storage::k_no_profile_name);
  }
  if (names.size() >= 3 && names[0].native() == k_profiles_dir) {
    return names[1].string();
  }
  return std::string(Storage::k_root_name);
}

// `rel` in the given storage: the file, nothing when it is a directory there (the caller goes
// on), else the not-found error.
Result<std::optional<ManagedFile>> file_in_storage(const Repo& repo, RepositoryState& state,
                                                   const Storage& storage, const stdfs::path& rel) {
  stdfs::path source = storage.directory(repo.root) / rel;
  if (storage.kind() == Storage::Kind::no_profile && !fs::exists(source)) {
    if (stdfs::path older = repo.root / k_legacy_common_dir / rel; fs::exists(older)) {
      source = std::move(older);
    }
  }
  KESTL_TRY(check_reached_directly(repo.root, source));
  bool found = is_file(source);
  if (found && storage.is_root()) {
    KESTL_TRY_ASSIGN(found, is_legacy_file(state, rel, source));
  }
  if (found) {
    return ManagedFile{storage.name(), rel.native(), source.native()};
  }
  if (fs::is_directory(source)) {
    return std::nullopt;
  }
  return Error("File '" + rel.string() + "' not found in profile '" + storage.name() + "'.");
}

// The variant of `rel` that the active profile uses, when it is a file.
Result<std::optional<ManagedFile>> effective_file(const Repo& repo, RepositoryState& state,
                                                  const stdfs::path& rel) {
  KESTL_TRY_ASSIGN(const Profiles* store, state.profiles());
  const stdfs::path source = source_for(repo.root, store->active, rel);
  KESTL_TRY(check_reached_directly(repo.root, source));
  if (!is_file(source)) {
    return std::nullopt;
  }
  if (source == repo.root / rel) {  // source_for found no storage and fell back to the root
    KESTL_TRY_ASSIGN(const bool legacy, is_legacy_file(state, rel, source));
    if (!legacy) {
      return std::nullopt;
    }
  }
  return ManagedFile{storage_of(repo.root, source), rel.native(), source.native()};
}

// The storages that hold `rel` by the names a selector gives them, sorted and joined with ", ".
Result<std::string> storages_holding(RepositoryState& state, const stdfs::path& rel) {
  KESTL_TRY_ASSIGN(const auto* files, state.files());
  std::set<std::string> names;
  for (const ManagedFile& file : *files) {
    if (file.rel == rel.native()) {
      names.insert(file.storage().selector_name());
    }
  }
  std::string joined;
  for (const std::string& name : names) {
    joined += (joined.empty() ? "" : ", ") + name;
  }
  return joined;
}

// The managed files below any candidate: in the scope's storage, or the effective variants.
Result<std::vector<ManagedFile>> files_below(const Repo& repo, RepositoryState& state,
                                             const std::vector<stdfs::path>& candidates,
                                             const std::optional<Storage>& scope) {
  KESTL_TRY_ASSIGN(std::vector<ManagedFile> kept, state.take_files());
  std::erase_if(kept, [&](const ManagedFile& file) {
    const bool below = std::any_of(
        candidates.begin(), candidates.end(),
        [&](const stdfs::path& dir) { return path_starts_with(file.rel, dir.native()); });
    return !below || (scope && file.profile != scope->name());
  });
  if (scope) {
    return kept;
  }
  KESTL_TRY_ASSIGN(const Profiles* store, state.profiles());
  return effective_variants(repo.root, store->active, std::move(kept));
}

// The storage that --profile names, once the profile store is known to have it.
Result<std::optional<Storage>> profile_scope(RepositoryState& state,
                                             std::optional<std::string_view> profile) {
  if (!profile) {
    return std::nullopt;
  }
  KESTL_TRY_ASSIGN(Storage scope, parse_profile_option(*profile));
  if (scope.is_profile()) {
    KESTL_TRY_ASSIGN(const Profiles* store, state.profiles());
    KESTL_TRY(require_storage(*store, scope));
  }
  return scope;
}

// The first candidate that is a managed file, or why none is.
struct Lookup {
  std::optional<ManagedFile> file;
  // The first candidate that only storages other than the active profile's hold.
  std::optional<std::string> ambiguity;
};

Result<Lookup> first_in_storage(const Repo& repo, RepositoryState& state,
                                const std::vector<stdfs::path>& candidates,
                                const Storage& storage) {
  for (const stdfs::path& rel : candidates) {
    KESTL_TRY_ASSIGN(auto file, file_in_storage(repo, state, storage, rel));
    if (file) {
      return Lookup{std::move(file), std::nullopt};
    }
  }
  return Lookup{};
}

Result<Lookup> first_effective(const Repo& repo, RepositoryState& state,
                               const std::vector<stdfs::path>& candidates) {
  Lookup lookup;
  for (const stdfs::path& rel : candidates) {
    KESTL_TRY_ASSIGN(lookup.file, effective_file(repo, state, rel));
    if (lookup.file) {
      return lookup;
    }
    KESTL_TRY_ASSIGN(const std::string holders, storages_holding(state, rel));
    if (!holders.empty() && !lookup.ambiguity) {
      lookup.ambiguity =
          "File '" + rel.string() + "' is ambiguous \u2014 exists in profiles: " + holders;
    }
  }
  return lookup;
}

// The error for a target that only other profiles' storages hold, with the way out.
Result<TargetResolution> ambiguous(RepositoryState& state, const std::string& ambiguity) {
  KESTL_TRY_ASSIGN(const Profiles* store, state.profiles());
  const std::string hint =
      store->active ? "Active profile is '" + *store->active +
                          "'. Use --profile <name>, or run `kestl profile set <name>` before."
                    : "No profile is active. Use --profile <name>, or run `kestl profile set "
                      "<name>` first.";
  return Error(ambiguity + ". " + hint);
}

}  // namespace

Result<TargetResolution> resolve_target(const Repo& repo, std::optional<std::string_view> target,
                                        std::optional<std::string_view> profile) {
  if (!target) {
    return TargetResolution{TargetResolution::NoTarget{}};
  }
  RepositoryState state(repo);
  KESTL_TRY_ASSIGN(std::optional<Storage> scope, profile_scope(state, profile));
  // A storage named alone is no file: its path is read as a HOME path.
  TargetText typed = read_target_text(repo.root, repo.home, *target);
  KESTL_TRY_ASSIGN(const auto candidates, home_candidates(repo.home, typed.home_text));
  if (!scope) {
    scope = std::move(typed.storage);
  }

  KESTL_TRY_ASSIGN(Lookup found, scope ? first_in_storage(repo, state, candidates, *scope)
                                       : first_effective(repo, state, candidates));
  if (found.file) {
    return TargetResolution{TargetResolution::File{std::move(*found.file)}};
  }
  KESTL_TRY_ASSIGN(auto below, files_below(repo, state, candidates, scope));
  if (!below.empty()) {
    return TargetResolution{
        TargetResolution::Directory{text::to_utf8_lossy(typed.home_text), std::move(below)}};
  }
  if (found.ambiguity) {
    return ambiguous(state, *found.ambiguity);
  }
  return Error("Target is not managed: " + candidates.front().string());
}

Result<std::vector<TargetResolution>> resolve_targets(const Repo& repo,
                                                      const std::vector<std::string>& targets,
                                                      std::optional<std::string_view> profile) {
  std::vector<TargetResolution> resolutions;
  resolutions.reserve(targets.size());
  for (const std::string& target : targets) {
    KESTL_TRY_ASSIGN(auto resolution, resolve_target(repo, target, profile));
    resolutions.push_back(std::move(resolution));
  }
  return resolutions;
}

VariantPicker::VariantPicker(const stdfs::path& root, std::optional<std::string_view> active)
    : dirs_(source_dirs(root, active)) {}

const ManagedFile* VariantPicker::pick(std::span<const ManagedFile> variants) {
  if (variants.empty()) {
    return nullptr;
  }
  auto listed_as = [&](auto same) {
    const auto found = std::find_if(variants.begin(), variants.end(), same);
    return found == variants.end() ? nullptr : &*found;
  };
  const std::string_view rel = variants[0].rel;
  for (auto dir = dirs_.begin(); dir != dirs_.end(); ++dir) {
    // Whether the source is <dir><rel>, without joining them: most variants are found this way.
    const auto stored_in_dir = [&](const ManagedFile& file) {
      const std::string_view source = file.source;
      return source.size() == dir->size() + rel.size() && source.starts_with(*dir) &&
             source.ends_with(rel);
    };
    if (const ManagedFile* listed = listed_as(stored_in_dir)) {
      return listed;
    }
    const std::string candidate = *dir + variants[0].rel;
    if (dir + 1 == dirs_.end() || exists(candidate)) {
      // source_for picks this place: a variant only when one is stored there under another
      // spelling of the same path (a root given with redundant separators).
      const stdfs::path picked(candidate);
      return listed_as([&](const ManagedFile& file) { return stdfs::path(file.source) == picked; });
    }
  }
  return nullptr;
}

bool VariantPicker::exists(const std::string& candidate) {
  const std::string dir = candidate.substr(0, candidate.rfind('/'));
  if (missing_dirs_.contains(dir)) {
    return false;
  }
  if (fs::exists(candidate.c_str())) {
    return true;
  }
  // Siblings of a file in a missing directory need no look-up of their own.
  if (!fs::exists(dir.c_str())) {
    missing_dirs_.insert(dir);
  }
  return false;
}

std::size_t count_rels(const std::vector<ManagedFile>& files) {
  std::size_t count = 0;
  for (auto file = files.begin(); file != files.end(); ++file) {
    count += file == files.begin() || file->rel != std::prev(file)->rel ? 1 : 0;
  }
  return count;
}

std::vector<ManagedFile> effective_variants(const stdfs::path& root,
                                            std::optional<std::string_view> active,
                                            std::vector<ManagedFile> files) {
  // The kept files move to the front within the list itself, so that a large scan is never held
  // twice. A rel's files are all picked from before any of them moves, and a kept file only moves
  // to an earlier place.
  std::size_t kept = 0;
  // The visitor never fails.
  static_cast<void>(
      for_each_rel(root, active, files, [&](const std::string&, const ManagedFile* effective) {
        if (effective != nullptr) {
          const auto at = static_cast<std::size_t>(effective - files.data());
          if (at != kept) {
            files[kept] = std::move(files[at]);
          }
          ++kept;
        }
        return Result<void>();
      }));
  files.resize(kept);
  return files;
}

Result<std::vector<ManagedFile>> effective_files(const Repo& repo) {
  KESTL_TRY_ASSIGN(const Profiles store, load_profiles(repo.root));
  KESTL_TRY_ASSIGN(auto files, scan_repository(repo.root));
  // The scan is ordered by rel already, and the reduction keeps that order.
  return effective_variants(repo.root, store.active, std::move(files));
}

Result<std::vector<RepositoryFile>> repository_files(const Repo& repo) {
  KESTL_TRY_ASSIGN(auto files, scan_repository(repo.root));
  std::vector<RepositoryFile> listed;
  listed.reserve(files.size());
  for (ManagedFile& file : files) {
    stdfs::path repo_rel = home_relative(file.source, repo.root).value_or(file.source);
    listed.push_back(RepositoryFile{std::move(file), std::move(repo_rel)});
  }
  std::stable_sort(listed.begin(), listed.end(),
                   [](const RepositoryFile& a, const RepositoryFile& b) {
                     if (a.file.profile != b.file.profile) {
                       return a.file.profile < b.file.profile;
                     }
                     return path_less(a.repo_rel, b.repo_rel);
                   });
  return listed;
}

}  // namespace kestl::repo
