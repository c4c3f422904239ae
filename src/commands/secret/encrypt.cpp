#include <string>
#include <vector>

#include "commands/secret/secret.hpp"
#include "crypto/bundle.hpp"
#include "git/commit.hpp"
#include "repo/encrypted_items.hpp"
#include "ui/print.hpp"

namespace kestl::commands::secret {

Result<void> run_encrypt(const repo::Repo& repo, const std::filesystem::path& list) {
  KESTL_TRY_ASSIGN(const std::vector<std::string> entries, repo::read_encrypted_items(list));
  if (entries.empty()) {
    return Error("No files registered. Use: kestl secret add <file>");
  }
  KESTL_TRY(crypto::encrypt_bundle(repo, entries, /*always=*/true));
  ui::print_success("Bundle encrypted successfully");
  git::auto_commit(repo, "secret: re-encrypt");
  return {};
}

}  // namespace kestl::commands::secret
