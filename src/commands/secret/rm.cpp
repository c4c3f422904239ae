#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/secret/secret.hpp"
#include "crypto/bundle.hpp"
#include "git/commit.hpp"
#include "repo/encrypted_items.hpp"
#include "repo/user_path.hpp"
#include "ui/print.hpp"
#include "util/fs.hpp"

namespace kestl::commands::secret {
namespace {

namespace stdfs = std::filesystem;

// The list entry FILE stands for: the first HOME-relative reading of it that is listed, else the
// first reading, else FILE as typed.
Result<std::string> key_for(const repo::Repo& repo, const std::vector<std::string>& entries,
                            const std::string& file) {
  KESTL_TRY_ASSIGN(const std::vector<stdfs::path> candidates,
                   repo::home_candidates(repo.home, file));
  for (const stdfs::path& candidate : candidates) {
    if (std::find(entries.begin(), entries.end(), candidate.string()) != entries.end()) {
      return candidate.string();
    }
  }
  return candidates.empty() ? file : candidates.front().string();
}

}  // namespace

Result<void> run_rm(const repo::Repo& repo, const stdfs::path& list,
                    const SecretCommand::Rm& command) {
  KESTL_TRY_ASSIGN(const std::vector<std::string> listed, repo::read_encrypted_items(list));
  KESTL_TRY_ASSIGN(const std::string key, key_for(repo, listed, command.file));
  std::vector<std::string> left = listed;
  if (std::erase(left, key) == 0) {
    return Error("File not in .kestl/encrypted-items: " + key);
  }
  // The bundle is made without the entry before the list loses it, so that a failure (a wrong
  // passphrase, say) changes nothing.
  if (!left.empty()) {
    KESTL_TRY(crypto::encrypt_bundle(repo, left));
  }
  KESTL_TRY(repo::write_encrypted_items(list, left));
  ui::print_info("Removed from .kestl/encrypted-items: " + key);
  if (!left.empty()) {
    ui::print_success("Encrypted bundle updated");
  } else if (const stdfs::path bundle = repo::bundle_path(repo.root); fs::exists(bundle)) {
    KESTL_TRY(fs::remove_path(bundle));
    ui::print_info("Encrypted bundle removed (no more entries)");
  }
  git::auto_commit(repo, "secret: remove " + key);
  return {};
}

}  // namespace kestl::commands::secret
