#include <cstdint>
#include <filesystem>
#include <string>

#include "commands/handlers.hpp"
#include "repo/user_path.hpp"
#include "ui/format.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"
#include "util/clock.hpp"
#include "util/fs.hpp"
#include "util/process.hpp"
#include "util/text.hpp"

namespace kestl::commands {
namespace {

namespace stdfs = std::filesystem;

// --output expanded, else HOME/.dotfiles-backup-{today}.tar.gz whatever the repository is called.
stdfs::path output_path(const repo::Repo& repo, const BackupCommand& command) {
  if (command.output) {
    return repo::expand_path(*command.output);
  }
  return repo.home / (".dotfiles-backup-" + clock::local_date() + ".tar.gz");
}

}  // namespace

Result<void> run_backup(const repo::Repo& repo, const BackupCommand& command) {
  const stdfs::path output = output_path(repo, command);
  const stdfs::path dir = output.parent_path();
  KESTL_TRY(with_context(fs::create_directories(dir),
                         "Failed to create backup directory: " + text::display_path(dir)));
  // The archive holds the repository under its own name. The repository may keep plain copies of
  // files that stay out of git, so the archive is made readable by the user alone.
  KESTL_TRY_ASSIGN(const process::ProcessResult tar,
                   with_context(process::run({.argv = {"tar", "-czf", output.string(), "-C",
                                                       repo.root.parent_path().string(), "--",
                                                       repo.root.filename().string()},
                                              .input = process::Stdio::inherit,
                                              .output = process::Stdio::inherit,
                                              .errors = process::Stdio::inherit,
                                              .umask = process::k_private_umask}),
                                "Failed to run 'tar'. Is it installed?"));
  if (!tar.ok()) {
    return Error("tar command failed with exit code: " + tar.describe());
  }
  const std::uint64_t size = fs::size_of(output).value_or(0);
  ui::write_out(ui::result_line(ui::style_bold("Backup created:", ui::k_green),
                                text::display_path(output) + " (" + ui::format_size(size) + ")"));
  return {};
}

}  // namespace kestl::commands
