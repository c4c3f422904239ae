#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/secret/secret.hpp"
#include "crypto/bundle.hpp"
#include "git/commit.hpp"
#include "git/runner.hpp"
#include "git/stage.hpp"
#include "repo/encrypted_items.hpp"
#include "repo/paths.hpp"
#include "repo/user_path.hpp"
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
  return std::string(text::trim(rel->string()));
}

// Everything adding one entry changes, worked out before any of it is changed.
struct Addition {
  std::vector<std::string> entries;  // the new list
  bool listed = false;               // the entry was listed already
  std::vector<std::string> ignored;  // the places .gitignore names
  std::vector<std::string> tracked;  // the stored copies git tracks
};

Result<Addition> plan_addition(const repo::Repo& repo, const stdfs::path& list,
                               const std::string& entry) {
  Addition addition;
  KESTL_TRY_ASSIGN(addition.entries, repo::read_encrypted_items(list));
  addition.listed =
      std::find(addition.entries.begin(), addition.entries.end(), entry) != addition.entries.end();
  if (!addition.listed) {
    addition.entries.push_back(entry);
  }
  KESTL_TRY_ASSIGN(const std::vector<std::string> copies, git::stored_copies(repo.root, {entry}));
  if (git::git_enabled(repo.config) && git::is_git_repository(repo.root)) {
    KESTL_TRY_ASSIGN(addition.tracked, git::tracked_copies(repo.root, copies));
  }
  // With no copy stored yet, the entry's own line keeps one stored at the root later out too.
  addition.ignored = copies.empty() ? std::vector<std::string>{entry} : copies;
  return addition;
}

}  // namespace

// Each change is made only once the one before it has succeeded, the bundle first: when gpg fails,
// the list, .gitignore and git's index are left as they were.
Result<void> run_add(const repo::Repo& repo, const stdfs::path& list,
                     const SecretCommand::Add& command) {
  KESTL_TRY_ASSIGN(const std::string entry, entry_for(repo, command.file));
  KESTL_TRY_ASSIGN(const Addition addition, plan_addition(repo, list, entry));
  // The bundle is written into .kestl/, which on a first secret not even the list has made yet.
  KESTL_TRY(fs::create_directories(repo.control_dir()));
  KESTL_TRY(crypto::encrypt_bundle(repo, addition.entries));
  if (!addition.listed) {
    KESTL_TRY(repo::write_encrypted_items(list, addition.entries));
  }
  ui::print_info("Added to .kestl/encrypted-items: " + entry);
  KESTL_TRY(git::ignore_copies(repo.root, addition.ignored));
  KESTL_TRY(git::untrack(repo.root, addition.tracked));
  ui::print_success("Encrypted bundle updated");
  git::auto_commit(repo, "secret: add " + entry);
  return {};
}

}  // namespace kestl::commands::secret
