#include <filesystem>

#include "commands/handlers.hpp"
#include "commands/targets/chosen_file.hpp"
#include "ui/launch.hpp"

namespace kestl::commands {

// The source is edited in place: the link in HOME leads to it and needs nothing. Nothing is
// committed; the next command that commits takes the change along.
Result<void> run_edit(const repo::Repo& repo, const EditCommand& command) {
  KESTL_TRY_ASSIGN(const std::filesystem::path file,
                   chosen_source(repo, command.target, command.profile));
  return ui::launch_editor(file);
}

}  // namespace kestl::commands
