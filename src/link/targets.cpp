#include "link/targets.hpp"

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>

#include "repo/paths.hpp"
#include "repo/scan.hpp"
#include "repo/storage.hpp"
#include "repo/user_path.hpp"
#include "repo/variants.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::link {
namespace {

namespace stdfs = std::filesystem;

// Whether a metadata query that follows links finds a regular file.
bool is_file(const stdfs::path& path) {
  const Result<fs::FileKind> kind = fs::resolved_kind_of(path);
  return kind && *kind == fs::FileKind::regular;
}

// The root is the legacy storage, but it also holds the repository's own files (.git,
// .kestl, .gitignore, the storages themselves). A file there counts only when the scan reports
// it under this rel; otherwise "del .git/config" typed in HOME would reach the repository's
// own configuration.
Result<bool> is_legacy_file(Workspace& workspace, const stdfs::path& rel,
                            const stdfs::path& source) {
  KESTL_TRY_ASSIGN(const auto* files, workspace.files());
  // The source as a path: it may be spelled with redundant separators.
  return std::any_of(files->begin(), files->end(), [&](const repo::ManagedFile& file) {
    return file.rel == rel.native() && stdfs::path(file.source) == source;
  });
}

// The name of the storage a source from source_for lies in, as the scan names it.
std::string storage_of(const stdfs::path& root, const stdfs::path& source) {
  if (std::optional<repo::ManagedFile> stored = repo::stored_file(root, source)) {
    return std::move(stored->profile);
  }
  return std::string(repo::Storage::k_root_name);
}

// `rel` in the given storage: the file, nothing when it is a directory there (the caller goes
// on), else the not-found error.
Result<std::optional<repo::ManagedFile>> file_in_storage(Workspace& workspace,
                                                         const repo::Storage& storage,
                                                         const stdfs::path& rel) {
  const stdfs::path& root = workspace.repo().root;
  stdfs::path source = storage.directory(root) / rel;
  if (storage.kind() == repo::Storage::Kind::no_profile && !fs::exists(source)) {
    if (stdfs::path older = root / repo::k_legacy_common_dir / rel; fs::exists(older)) {
      source = std::move(older);
    }
  }
  KESTL_TRY(repo::check_reached_directly(root, source));
  bool found = is_file(source);
  if (found && storage.is_root()) {
    KESTL_TRY_ASSIGN(found, is_legacy_file(workspace, rel, source));
  }
  if (found) {
    return repo::ManagedFile{storage.name(), rel.native(), source.native()};
  }
  if (fs::is_directory(source)) {
    return std::nullopt;
  }
  return Error("File '" + rel.string() + "' not found in profile '" + storage.name() + "'.");
}

// The variant of `rel` that the active profile uses, when it is a file.
Result<std::optional<repo::ManagedFile>> effective_file(Workspace& workspace,
                                                        const stdfs::path& rel) {
  const stdfs::path& root = workspace.repo().root;
  KESTL_TRY_ASSIGN(const auto active, workspace.active_profile());
  const stdfs::path source = repo::source_for(root, active, rel);
  KESTL_TRY(repo::check_reached_directly(root, source));
  if (!is_file(source)) {
    return std::nullopt;
  }
  if (source == root / rel) {  // source_for found no storage and fell back to the root
    KESTL_TRY_ASSIGN(const bool legacy, is_legacy_file(workspace, rel, source));
    if (!legacy) {
      return std::nullopt;
    }
  }
  return repo::ManagedFile{storage_of(root, source), rel.native(), source.native()};
}

// The storages that hold `rel` by the names a selector gives them, sorted and joined with ", ".
Result<std::string> storages_holding(Workspace& workspace, const stdfs::path& rel) {
  KESTL_TRY_ASSIGN(const auto* files, workspace.files());
  std::set<std::string> names;
  for (const repo::ManagedFile& file : *files) {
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
Result<std::vector<repo::ManagedFile>> files_below(Workspace& workspace,
                                                   const std::vector<stdfs::path>& candidates,
                                                   const std::optional<repo::Storage>& scope) {
  KESTL_TRY_ASSIGN(std::vector<repo::ManagedFile> kept, workspace.take_files());
  std::erase_if(kept, [&](const repo::ManagedFile& file) {
    const bool below = std::any_of(
        candidates.begin(), candidates.end(),
        [&](const stdfs::path& dir) { return repo::path_starts_with(file.rel, dir.native()); });
    return !below || (scope && file.profile != scope->name());
  });
  if (scope) {
    return kept;
  }
  KESTL_TRY_ASSIGN(const auto active, workspace.active_profile());
  return repo::effective_variants(workspace.repo().root, active, std::move(kept));
}

// The first candidate that is a managed file, or why none is.
struct Lookup {
  std::optional<repo::ManagedFile> file;
  // The first candidate that only storages other than the active profile's hold.
  std::optional<std::string> ambiguity;
};

Result<Lookup> first_in_storage(Workspace& workspace, const std::vector<stdfs::path>& candidates,
                                const repo::Storage& storage) {
  for (const stdfs::path& rel : candidates) {
    KESTL_TRY_ASSIGN(auto file, file_in_storage(workspace, storage, rel));
    if (file) {
      return Lookup{std::move(file), std::nullopt};
    }
  }
  return Lookup{};
}

Result<Lookup> first_effective(Workspace& workspace, const std::vector<stdfs::path>& candidates) {
  Lookup lookup;
  for (const stdfs::path& rel : candidates) {
    KESTL_TRY_ASSIGN(lookup.file, effective_file(workspace, rel));
    if (lookup.file) {
      return lookup;
    }
    KESTL_TRY_ASSIGN(const std::string holders, storages_holding(workspace, rel));
    if (!holders.empty() && !lookup.ambiguity) {
      lookup.ambiguity =
          "File '" + rel.string() + "' is ambiguous \u2014 exists in profiles: " + holders;
    }
  }
  return lookup;
}

// The error for a target that only other profiles' storages hold, with the way out.
Result<TargetResolution> ambiguous(Workspace& workspace, const std::string& ambiguity) {
  KESTL_TRY_ASSIGN(const repo::Profiles* store, workspace.profiles());
  const std::string hint =
      store->active ? "Active profile is '" + *store->active +
                          "'. Use --profile <name>, or run `kestl profile set <name>` before."
                    : "No profile is active. Use --profile <name>, or run `kestl profile set "
                      "<name>` first.";
  return Error(ambiguity + ". " + hint);
}

}  // namespace

Result<TargetResolution> resolve_target(Workspace& workspace,
                                        std::optional<std::string_view> target,
                                        std::optional<std::string_view> profile) {
  if (!target) {
    return TargetResolution{TargetResolution::NoTarget{}};
  }
  const repo::Repo& opened = workspace.repo();
  std::optional<repo::Storage> scope;
  if (profile) {
    KESTL_TRY_ASSIGN(scope, workspace.storage(*profile));
  }
  // A storage named alone is no file: its path is read as a HOME path.
  repo::TargetText typed = repo::read_target_text(opened.root, opened.home, *target);
  KESTL_TRY_ASSIGN(const auto candidates, repo::home_candidates(opened.home, typed.home_text));
  if (!scope) {
    scope = std::move(typed.storage);
  }

  KESTL_TRY_ASSIGN(Lookup found, scope ? first_in_storage(workspace, candidates, *scope)
                                       : first_effective(workspace, candidates));
  if (found.file) {
    return TargetResolution{TargetResolution::File{std::move(*found.file)}};
  }
  KESTL_TRY_ASSIGN(auto below, files_below(workspace, candidates, scope));
  if (!below.empty()) {
    return TargetResolution{
        TargetResolution::Directory{text::to_utf8_lossy(typed.home_text), std::move(below)}};
  }
  if (found.ambiguity) {
    return ambiguous(workspace, *found.ambiguity);
  }
  return Error("Target is not managed: " + candidates.front().string());
}

Result<std::vector<TargetResolution>> resolve_targets(Workspace& workspace,
                                                      const std::vector<std::string>& targets,
                                                      std::optional<std::string_view> profile) {
  std::vector<TargetResolution> resolutions;
  resolutions.reserve(targets.size());
  for (const std::string& target : targets) {
    KESTL_TRY_ASSIGN(auto resolution, resolve_target(workspace, target, profile));
    resolutions.push_back(std::move(resolution));
  }
  return resolutions;
}

}  // namespace kestl::link
