#include "commands/secret/secret.hpp"

#include <variant>

#include "commands/handlers.hpp"
#include "crypto/keys.hpp"
#include "repo/encrypted_items.hpp"
#include "util/overloaded.hpp"

namespace kestl::commands {

Result<void> run_secret(const repo::Repo& repo, const SecretCommand& command) {
  using namespace secret;
  // Every sub-command needs gpg, `list` too, so that a missing gpg shows at once.
  if (!crypto::gpg_available()) {
    return Error("gpg not found in PATH. Install gnupg first.");
  }
  const std::filesystem::path list = repo::encrypted_items_path(repo.root);
  return std::visit(Overloaded{
                        [&](const SecretCommand::Add& c) { return run_add(repo, list, c); },
                        [&](const SecretCommand::Rm& c) { return run_rm(repo, list, c); },
                        [&](const SecretCommand::List&) { return run_list(list); },
                        [&](const SecretCommand::Encrypt&) { return run_encrypt(repo, list); },
                        [&](const SecretCommand::Decrypt&) { return run_decrypt(repo); },
                    },
                    command.action);
}

}  // namespace kestl::commands
