#pragma once

#include <filesystem>

#include "commands/command.hpp"
#include "repo/repo.hpp"
#include "util/result.hpp"

// The `secret` sub-commands, one file each. Each receives the list path, <root>/.kestl/
// encrypted-items, once gpg is known to be there.
namespace kestl::commands::secret {

Result<void> run_add(const repo::Repo& repo, const std::filesystem::path& list,
                     const SecretCommand::Add& command);
Result<void> run_rm(const repo::Repo& repo, const std::filesystem::path& list,
                    const SecretCommand::Rm& command);
Result<void> run_list(const std::filesystem::path& list);
Result<void> run_encrypt(const repo::Repo& repo, const std::filesystem::path& list);
Result<void> run_decrypt(const repo::Repo& repo);

}  // namespace kestl::commands::secret
