#pragma once

#include <string_view>

#include "commands/command.hpp"
#include "link/workspace.hpp"
#include "util/result.hpp"

// What `profile add` (copy) and `profile mv` (move) share.
namespace kestl::commands::profile {

// How the selected variants reach the destination storage.
enum class TransferMode { copy, move };

// Copies or moves the variants `command` selects from its FROM storage into its TO storage,
// file by file, never replacing anything already at the destination. Reports each file, then
// (when something was transferred) removes what a move left empty, relinks HOME and commits.
// Fails on an invalid or unknown profile name, a typed path outside HOME, or the first
// file-system error; files transferred before it stay transferred.
Result<void> transfer(link::Workspace& workspace, const ProfileCommand::Transfer& command,
                      TransferMode mode);

// Whether an entry at the repository root is part of the repository itself (its git data, the
// control files, the storages and the ignore files) rather than a file of the legacy layout.
bool is_repository_entry(std::string_view name);

}  // namespace kestl::commands::profile
