#include <filesystem>
#include <string>

#include "commands/handlers.hpp"
#include "git/runner.hpp"
#include "repo/config.hpp"
#include "repo/paths.hpp"
#include "repo/user_path.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"
#include "util/env.hpp"
#include "util/fs.hpp"

namespace kestl::commands {
namespace {

namespace stdfs = std::filesystem;

// "Updated" in yellow for something that was there already, else "Created" in green.
std::string created_or_updated(bool existed) {
  return existed ? ui::paint("Updated", ui::k_yellow) : ui::paint("Created", ui::k_green);
}

// The repository location: --repo expanded, else HOME/.dotfiles.
Result<stdfs::path> repository_path(const InitCommand& command, const stdfs::path& home) {
  if (!command.repo) {
    return home / ".dotfiles";
  }
  stdfs::path path = repo::expand_path(*command.repo);
  if (!path.is_absolute()) {
    // expand_path falls back to "." when the current directory is gone; say why instead.
    KESTL_TRY_ASSIGN(const stdfs::path cwd, fs::current_directory());
    path = repo::normalize_path(cwd / path);
  }
  return path;
}

// Where the repository lies below HOME; HOME itself and places outside it will not do.
Result<stdfs::path> place_in_home(const stdfs::path& repo_path, const stdfs::path& home) {
  const auto rel = repo::home_relative(repo_path, home);
  if (rel && rel->empty()) {
    return Error(
        "Repository cannot be the HOME directory.\n"
        "Please specify a subdirectory (e.g. ~/.dotfiles)");
  }
  if (!rel) {
    return Error("Repository must be inside your HOME directory.\nHOME: " + home.string() +
                 "\nREPO: " + repo_path.string() + "\nHint: use something like ~/.dotfiles");
  }
  return *rel;
}

// Saves the repository's place and whether git is there into the configuration, which keeps what
// an existing one says otherwise.
Result<repo::Config> save_settings(bool config_existed, const std::string& repo_text,
                                   bool git_found) {
  repo::Config config;
  if (config_existed) {
    KESTL_TRY_ASSIGN(config, repo::load_config());
  }
  config.core.repo = repo_text;
  config.git.available = git_found;
  KESTL_TRY(repo::save_config(config));
  return config;
}

// Makes the repository a git repository unless git is off or missing, which is only said. A
// failed git init is a warning: the repository works without it.
void set_up_git(const InitCommand& command, const stdfs::path& repo_path, bool git_found,
                const repo::Config& config) {
  if (command.no_git || !git_found || !config.git.enable.value_or(true)) {
    if (!git_found && !command.quiet) {
      ui::print_info(
          "Git was not found in PATH. You can run `kestl` again after installing git to enable "
          "repository integration.");
    }
    return;
  }
  if (git::is_git_repository(repo_path)) {
    return;
  }
  if (const auto initialised = git::git_init(repo_path); initialised) {
    ui::print_success("Initialized git repository");
  } else {
    ui::print_warning("Could not initialize git: " + initialised.error().message());
  }
}

}  // namespace

Result<void> run_init(const InitCommand& command) {
  const auto home = env::home_dir();
  if (!home) {
    return Error("Cannot find home directory");
  }
  KESTL_TRY_ASSIGN(const stdfs::path repo_path, repository_path(command, *home));
  KESTL_TRY_ASSIGN(const stdfs::path rel, place_in_home(repo_path, *home));

  const bool repo_existed = fs::exists(repo_path);
  KESTL_TRY(fs::create_directories(repo_path));
  const stdfs::path config_file = repo::config_path();
  const bool config_existed = fs::exists(config_file);
  if (config_existed && !command.force && !command.quiet) {
    ui::print_info("Kestl is already initialized. Refreshing git configuration.");
  }
  if (!command.quiet) {
    ui::print_success(created_or_updated(repo_existed) + " repo at " + repo_path.string());
  }

  const bool git_found = git::git_available();
  KESTL_TRY_ASSIGN(const repo::Config config,
                   save_settings(config_existed, "~/" + rel.string(), git_found));
  if (!command.quiet) {
    ui::print_success(created_or_updated(config_existed) + " config at " + config_file.string());
  }
  set_up_git(command, repo_path, git_found, config);
  if (!command.quiet) {
    ui::print_info("Kestl initialized. Run `kestl add <file>` to start managing files.");
  }
  return {};
}

}  // namespace kestl::commands
