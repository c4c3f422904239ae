#include "git/stage.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
#include <utility>

#include "git/runner.hpp"
#include "repo/encrypted_items.hpp"
#include "repo/ignore.hpp"
#include "repo/paths.hpp"
#include "repo/storage.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::git {
namespace {

namespace stdfs = std::filesystem;

// The names the repository uses for itself at its root. An entry starting with one of them has no
// copy at the root: what is there is the repository's own.
constexpr std::array<std::string_view, 6> k_own_root_names = {
    repo::k_common_dir, repo::k_profiles_dir, ".git", ".kestl", ".gitignore", ".kestlignore"};

bool is_own_root_name(std::string_view entry) {
  const std::string_view first = entry.substr(0, entry.find('/'));
  return std::find(k_own_root_names.begin(), k_own_root_names.end(), first) !=
         k_own_root_names.end();
}

// The places a storage may keep files in, relative to the root and ready for a rel: "common/",
// "profiles/<name>/" for each directory in profiles/ (and each link to one, which the caller
// refuses) and "" for the root.
Result<std::vector<std::string>> storage_prefixes(const stdfs::path& root) {
  std::vector<std::string> prefixes = {repo::Storage::no_profile().prefix(),
                                       repo::Storage::root().prefix()};
  const stdfs::path profiles = root / repo::k_profiles_dir;
  KESTL_TRY_ASSIGN(const fs::FileKind kind, fs::kind_of(profiles));
  if (kind == fs::FileKind::symlink) {
    return repo::link_refused(root, profiles);
  }
  if (kind != fs::FileKind::directory) {
    return prefixes;
  }
  KESTL_TRY_ASSIGN(const std::vector<fs::DirEntry> listed, fs::list_directory(profiles));
  std::vector<std::string> names;
  for (const fs::DirEntry& entry : listed) {
    if (entry.kind == fs::FileKind::directory ||
        (entry.kind == fs::FileKind::symlink && fs::is_directory(entry.path))) {
      names.push_back(entry.rel.string());
    }
  }
  // Sorted, so that the lines added to .gitignore come in the same order on every machine.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    prefixes.push_back(std::string(repo::k_profiles_dir) + "/" + name + "/");
  }
  return prefixes;
}

// "git" with paths read literally, so that a stored name holding "*" or ":" names only itself.
Result<process::ProcessResult> run_on_paths(const stdfs::path& root,
                                            std::vector<std::string> command,
                                            const std::vector<std::string>& paths) {
  std::vector<std::string> args = {"--literal-pathspecs"};
  args.reserve(1 + command.size() + 1 + paths.size());
  std::move(command.begin(), command.end(), std::back_inserter(args));
  args.emplace_back("--");
  args.insert(args.end(), paths.begin(), paths.end());
  return run_plain(root, std::move(args));
}

}  // namespace

Result<std::vector<std::string>> stored_copies(const stdfs::path& root,
                                               const std::vector<std::string>& entries) {
  std::vector<std::string> copies;
  if (entries.empty()) {
    return copies;
  }
  KESTL_TRY(repo::check_entries(entries));
  KESTL_TRY_ASSIGN(const std::vector<std::string> prefixes, storage_prefixes(root));
  for (const std::string& prefix : prefixes) {
    for (const std::string& entry : entries) {
      if (prefix.empty() && is_own_root_name(entry)) {
        continue;
      }
      std::string place = prefix + entry;
      const stdfs::path path = root / place;
      KESTL_TRY(repo::check_reached_directly(root, path));
      KESTL_TRY_ASSIGN(const fs::FileKind kind, fs::kind_of(path));
      if (kind != fs::FileKind::missing) {
        copies.push_back(std::move(place));
      }
    }
  }
  return copies;
}

Result<std::vector<std::string>> tracked_copies(const stdfs::path& root,
                                                const std::vector<std::string>& copies) {
  std::vector<std::string> tracked;
  if (copies.empty()) {
    return tracked;
  }
  KESTL_TRY_ASSIGN(const process::ProcessResult listed,
                   run_on_paths(root, {"ls-files", "-z"}, copies));
  KESTL_TRY(require_success(listed, "git ls-files"));
  const std::vector<std::string> files = text::split(listed.out, '\0');
  for (const std::string& copy : copies) {
    const auto below = [&copy](const std::string& file) {
      return !file.empty() && repo::path_starts_with(file, copy);
    };
    if (std::any_of(files.begin(), files.end(), below)) {
      tracked.push_back(copy);
    }
  }
  return tracked;
}

Result<void> ignore_copies(const stdfs::path& root, const std::vector<std::string>& copies) {
  if (copies.empty()) {
    return {};
  }
  const stdfs::path file = root / ".gitignore";
  KESTL_TRY_ASSIGN(const fs::FileKind kind, fs::kind_of(file));
  if (kind == fs::FileKind::symlink) {
    return repo::link_refused(root, file);
  }
  std::string content;
  if (kind != fs::FileKind::missing) {
    KESTL_TRY_ASSIGN(content, fs::read_file(file));
  }
  std::string updated = content;
  for (const std::string& copy : copies) {
    if (auto added = repo::with_line_added(updated, repo::literal_pattern(copy))) {
      updated = std::move(*added);
    }
  }
  if (updated == content) {
    return {};
  }
  return fs::write_atomic(file, updated);
}

Result<void> untrack(const stdfs::path& root, const std::vector<std::string>& copies) {
  if (copies.empty()) {
    return {};
  }
  KESTL_TRY_ASSIGN(const process::ProcessResult removed,
                   run_on_paths(root, {"rm", "-r", "--cached"}, copies));
  return require_success(removed, "git rm --cached");
}

Result<void> stage_all(const stdfs::path& root) {
  KESTL_TRY_ASSIGN(const std::vector<std::string> entries,
                   repo::read_encrypted_items(repo::encrypted_items_path(root)));
  KESTL_TRY_ASSIGN(const std::vector<std::string> copies, stored_copies(root, entries));
  KESTL_TRY(ignore_copies(root, copies));
  KESTL_TRY(git_add_all(root));
  // Looked up after "git add -A": a copy git tracked already, or one a "!" line in .gitignore
  // lets back in, has just been staged, and leaves the index here before anything is committed.
  KESTL_TRY_ASSIGN(const std::vector<std::string> tracked, tracked_copies(root, copies));
  return untrack(root, tracked);
}

}  // namespace kestl::git
