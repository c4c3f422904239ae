/*
 * Prints the whole source file that chosen_source picks for a target and profile, in the pager or
 * on standard output.
 */
#include <filesystem>
#include <string>

#include "commands/handlers.hpp"
#include "commands/targets/chosen_file.hpp"
#include "ui/pager.hpp"
#include "ui/print.hpp"
#include "util/fs.hpp"

namespace kestl::commands {

Result<void> run_cat(const repo::Repo& repo, const CatCommand& command) {
  KESTL_TRY_ASSIGN(const std::filesystem::path file,
                   chosen_source(repo, command.target, command.profile));
  KESTL_TRY_ASSIGN(const std::string text, fs::read_text(file));
  if (command.less) {
    ui::show_in_pager(text);
    return {};
  }
  // A failed write to standard output becomes the command's error here; the pager branch returns
  // success.
  return ui::write_out_checked(text);
}

}  // namespace kestl::commands
