#include <filesystem>
#include <string>

#include "commands/handlers.hpp"
#include "crypto/bundle.hpp"
#include "crypto/keys.hpp"
#include "git/runner.hpp"
#include "link/apply.hpp"
#include "link/execute.hpp"
#include "repo/config.hpp"
#include "repo/encrypted_items.hpp"
#include "repo/paths.hpp"
#include "repo/repo.hpp"
#include "repo/user_path.hpp"
#include "ui/print.hpp"
#include "util/env.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::commands {
namespace {

namespace stdfs = std::filesystem;

// Where the clone goes: DEST expanded, else HOME/.dotfiles.
Result<stdfs::path> destination(const ImportCommand& command, const stdfs::path& home) {
  if (!command.dest) {
    return home / ".dotfiles";
  }
  stdfs::path dest = repo::expand_path(*command.dest);
  if (dest.is_relative()) {
    KESTL_TRY_ASSIGN(const stdfs::path cwd, fs::current_directory());
    dest = repo::normalize_path(cwd / dest);
  }
  return dest;
}

// Refuses, before anything is cloned, a destination outside HOME, a configuration that names
// another repository (unless --force) and a destination that exists.
Result<void> check_destination(const ImportCommand& command, const stdfs::path& home,
                               const stdfs::path& dest) {
  if (!repo::is_inside_home(dest, home)) {
    return Error("Destination must be inside your HOME directory.\nHOME: " +
                 text::display_path(home) + "\nDEST: " + text::display_path(dest));
  }
  if (!command.force && fs::exists(repo::config_path())) {
    KESTL_TRY_ASSIGN(const repo::Config config, repo::load_config());
    const stdfs::path configured = repo::expand_path(config.core.repo);
    if (repo::normalize_path(configured) != repo::normalize_path(dest)) {
      return Error("config.toml already points to a different repo: " +
                   text::display_path(configured) + "\nUse --force to overwrite.");
    }
  }
  // A dry run refuses what the real run would refuse.
  if (fs::exists(dest)) {
    return Error("Destination already exists: " + text::display_path(dest) +
                 "\nRemove it first or choose a different path.");
  }
  return {};
}

// git clone with the terminal, so that its progress and any credential prompt reach the user.
// "--" keeps a URL that starts with "-" from being read as one of git's options.
Result<void> clone(const std::string& url, const stdfs::path& dest) {
  process::Invocation call = git::plain_invocation({}, {"clone", "--", url, dest.string()});
  call.input = call.output = call.errors = process::Stdio::inherit;
  KESTL_TRY_ASSIGN(const process::ProcessResult cloned, process::run(call));
  if (!cloned.ok()) {
    return Error("git clone failed");
  }
  return {};
}

// Points the configuration at the clone, keeping its other keys; gives the repository text.
Result<std::string> write_config(const stdfs::path& home, const stdfs::path& dest) {
  KESTL_TRY_ASSIGN(repo::Config config, repo::load_config());
  config.core.repo = "~/" + repo::home_relative(dest, home).value_or(stdfs::path()).string();
  KESTL_TRY(repo::save_config(config));
  return config.core.repo;
}

// Decrypts the secrets when the clone carries a list and a bundle; without gpg only warns.
Result<void> decrypt_secrets(const repo::Repo& repo, bool quiet) {
  if (!fs::exists(repo::encrypted_items_path(repo.root)) ||
      !fs::exists(repo::bundle_path(repo.root))) {
    return {};
  }
  if (!crypto::gpg_available()) {
    ui::print_warning(
        "gpg not found \u2014 skipping decryption of sensitive files. Install gnupg and run: kestl "
        "secret decrypt");
    return {};
  }
  if (!quiet) {
    ui::print_info("Encrypted files detected \u2014 decrypting...");
  }
  KESTL_TRY(crypto::decrypt_bundle(repo));
  if (!quiet) {
    ui::print_success("Decrypted sensitive files");
  }
  return {};
}

}  // namespace

Result<void> run_import(const ImportCommand& command) {
  const std::optional<stdfs::path> home = env::home_dir();
  if (!home) {
    return Error("Cannot determine home directory");
  }
  KESTL_TRY_ASSIGN(const stdfs::path dest, destination(command, *home));
  KESTL_TRY(check_destination(command, *home, dest));
  const std::string shown = text::display_path(dest);
  if (command.dry_run) {
    ui::print_info("Would clone " + command.url + " \u2192 " + shown);
    ui::print_info("Would write config.toml with repo = \"" + shown + "\"");
    ui::print_info("Would run: kestl apply");
    return {};
  }
  const bool quiet = command.quiet;
  if (!quiet) {
    ui::print_info("Cloning " + command.url + " \u2192 " + shown);
  }
  KESTL_TRY(clone(command.url, dest));
  if (!quiet) {
    ui::print_success("Cloned into " + shown);
  }
  KESTL_TRY_ASSIGN(const std::string repo_text, write_config(*home, dest));
  if (!quiet) {
    ui::print_success("Config written: repo = \"" + repo_text + "\"");
    ui::print_info("Applying symlinks...");
  }
  KESTL_TRY_ASSIGN(const repo::Repo repo, repo::open_repo());
  link::Workspace workspace(repo);
  KESTL_TRY(link::apply_links(workspace, *link::make_file_system(false),
                              link::ApplyOptions{.quiet = quiet}));
  KESTL_TRY(decrypt_secrets(repo, quiet));
  if (!quiet) {
    ui::print_success("Import complete.");
  }
  return {};
}

}  // namespace kestl::commands
