#include <variant>

#include "commands/handlers.hpp"
#include "repo/paths.hpp"
#include "repo/targets.hpp"
#include "ui/print.hpp"

namespace kestl::commands {

Result<void> run_source_path(const repo::Repo& repo, const SourcePathCommand& command) {
  KESTL_TRY_ASSIGN(const repo::TargetResolution resolution,
                   repo::resolve_target(repo, command.target, command.profile));
  if (const auto* dir = std::get_if<repo::TargetResolution::Directory>(&resolution.outcome)) {
    return Error("Target is a directory: " + dir->label);
  }
  // A given target never resolves to NoTarget, so this is the one file.
  if (const auto* found = std::get_if<repo::TargetResolution::File>(&resolution.outcome)) {
    const std::filesystem::path source = found->file.source;
    const auto in_home = repo::home_relative(source, repo.home);
    ui::write_out((in_home ? "~/" + in_home->string() : source.string()) + "\n");
  }
  return {};
}

}  // namespace kestl::commands
