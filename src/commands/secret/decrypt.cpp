#include "commands/secret/secret.hpp"
#include "crypto/bundle.hpp"
#include "repo/encrypted_items.hpp"
#include "ui/print.hpp"
#include "util/fs.hpp"

namespace kestl::commands::secret {

Result<void> run_decrypt(const repo::Repo& repo) {
  if (!fs::exists(repo::bundle_path(repo.root))) {
    return Error("No encrypted bundle found. Use: kestl secret add <file>");
  }
  ui::print_info("Decrypting bundle...");
  KESTL_TRY(crypto::decrypt_bundle(repo));
  ui::print_success("Files restored to HOME");
  return {};
}

}  // namespace kestl::commands::secret
