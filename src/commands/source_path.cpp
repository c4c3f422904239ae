#include <filesystem>

#include "commands/handlers.hpp"
#include "commands/targets/chosen_file.hpp"
#include "repo/paths.hpp"
#include "ui/print.hpp"

namespace kestl::commands {

Result<void> run_source_path(const repo::Repo& repo, const SourcePathCommand& command) {
  KESTL_TRY_ASSIGN(const std::filesystem::path source,
                   source_of_target(repo, command.target, command.profile));
  const auto in_home = repo::home_relative(source, repo.home);
  ui::write_out((in_home ? "~/" + in_home->string() : source.string()) + "\n");
  return {};
}

}  // namespace kestl::commands
