#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/secret/secret.hpp"
#include "crypto/bundle.hpp"
#include "git/commit.hpp"
#include "git/runner.hpp"
#include "repo/encrypted_items.hpp"
#include "repo/ignore.hpp"
#include "repo/paths.hpp"
#include "repo/profile_store.hpp"
#include "repo/storage.hpp"
#include "repo/targets.hpp"
#include "ui/print.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::commands::secret {
namespace {

namespace stdfs = std::filesystem;

// The HOME-relative entry for a typed FILE, which must exist inside HOME (HOME itself would put
// the whole of HOME, the repository with it, into the bundle).
Result<std::string> entry_for(const repo::Repo& repo, const std::string& file) {
  const stdfs::path path = repo::resolve_user_path(file, repo.home);
  if (!fs::exists(path)) {
    return Error("File not found: " + text::display_path(path) +
                 " \nTry using kestl secret decrypt first to extract the files.");
  }
  const std::optional<stdfs::path> rel = repo::home_relative(path, repo.home);
  if (!rel || rel->empty()) {
    return Error("File must be inside HOME directory");
  }
  return rel->string();
}

// Where the repository may hold a copy of the entry, relative to the root: the active profile's
// storage, common/, then the older layouts' places; the root itself when none holds it.
Result<std::string> repository_copy(const repo::Repo& repo, const std::string& entry) {
  KESTL_TRY_ASSIGN(const repo::Profiles profiles, repo::load_profiles(repo.root));
  std::vector<stdfs::path> places;
  if (profiles.active && *profiles.active != repo::Storage::k_root_name &&
      *profiles.active != repo::Storage::k_no_profile_name) {
    places.push_back(stdfs::path(repo::k_profiles_dir) / *profiles.active / entry);
  }
  places.push_back(stdfs::path(repo::k_common_dir) / entry);
  places.push_back(stdfs::path(repo::k_legacy_common_dir) / entry);
  places.push_back(stdfs::path(repo::k_legacy_root_dir) / entry);
  for (const stdfs::path& place : places) {
    if (fs::exists(repo.root / place)) {
      return place.string();
    }
  }
  return entry;
}

// Adds `line` to the repository's .gitignore unless a line already says it.
Result<void> ignore_in_git(const repo::Repo& repo, const std::string& line) {
  const stdfs::path file = repo.root / ".gitignore";
  std::string content;
  if (fs::exists(file)) {
    KESTL_TRY_ASSIGN(content, fs::read_file(file));
  }
  if (const std::optional<std::string> added = repo::with_line_added(content, line)) {
    return fs::write_atomic(file, *added);
  }
  return {};
}

// Takes the repository copy out of git's index when git tracks it; the file stays on disk.
Result<void> untrack_in_git(const repo::Repo& repo, const std::string& line) {
  if (!git::git_enabled(repo.config) || !fs::exists(repo.root / ".git")) {
    return {};
  }
  KESTL_TRY_ASSIGN(const process::ProcessResult tracked,
                   git::run_scoped(repo.root, {"ls-files", "--error-unmatch", "--", line}));
  if (!tracked.ok()) {
    return {};
  }
  KESTL_TRY_ASSIGN(const process::ProcessResult removed,
                   git::run_scoped(repo.root, {"rm", "--cached", "--", line}));
  return git::require_success(removed, "git rm --cached");
}

}  // namespace

Result<void> run_add(const repo::Repo& repo, const stdfs::path& list,
                     const SecretCommand::Add& command) {
  KESTL_TRY_ASSIGN(const std::string entry, entry_for(repo, command.file));
  KESTL_TRY(repo::add_encrypted_item(list, entry));
  ui::print_info("Added to .kestl/encrypted-items: " + entry);
  KESTL_TRY_ASSIGN(const std::string line, repository_copy(repo, entry));
  KESTL_TRY(ignore_in_git(repo, line));
  KESTL_TRY(untrack_in_git(repo, line));
  KESTL_TRY_ASSIGN(const std::vector<std::string> entries, repo::read_encrypted_items(list));
  KESTL_TRY(crypto::encrypt_bundle(repo, entries));
  ui::print_success("Encrypted bundle updated");
  git::auto_commit(repo, "secret: add " + entry);
  return {};
}

}  // namespace kestl::commands::secret
