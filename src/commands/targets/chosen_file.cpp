/*
 * Turns a target, typed or picked, into the repository source path of one managed file.
 * chosen_source opens the picker when no target is given and maps "config" to the configuration
 * file. Anything else goes to source_of_target, which resolves it through a new Workspace and
 * rejects directories.
 */
#include "commands/targets/chosen_file.hpp"

#include <variant>

#include "link/targets.hpp"
#include "pick/pick.hpp"
#include "repo/config.hpp"

namespace kestl::commands {

Result<std::filesystem::path> source_of_target(const repo::Repo& repo, std::string_view target,
                                               const std::optional<std::string>& profile) {
  link::Workspace workspace(repo);
  KESTL_TRY_ASSIGN(const link::TargetResolution resolution,
                   link::resolve_target(workspace, target, profile));
  // A directory resolution carries many files, so it fails instead of choosing one.
  if (const auto* dir = std::get_if<link::TargetResolution::Directory>(&resolution.outcome)) {
    return Error("Target is a directory: " + dir->label);
  }
  if (const auto* found = std::get_if<link::TargetResolution::File>(&resolution.outcome)) {
    return found->file.source;
  }
  // A given target never resolves to NoTarget.
  return Error("Target is not managed: " + std::string(target));
}

Result<std::filesystem::path> chosen_source(const repo::Repo& repo,
                                            const std::optional<std::string>& target,
                                            const std::optional<std::string>& profile) {
  std::string chosen;
  if (target) {
    chosen = *target;
  } else {
    KESTL_TRY_ASSIGN(chosen,
                     pick::pick_file(repo, std::nullopt, "Select a file\n-------------\n", false));
  }
  // The literal text config is checked before resolution, so it never reaches resolve_target.
  if (chosen == "config") {
    return repo::config_path();
  }
  return source_of_target(repo, chosen, profile);
}

}  // namespace kestl::commands
