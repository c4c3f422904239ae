#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

// The user's settings in config.toml: read with a default for every key left out, and written back.
namespace kestl::repo {

// How the secret bundle is encrypted; written in the file as "symmetric" or "asymmetric".
enum class CryptoMode { symmetric, asymmetric };

// The settings of config.toml, always complete: every key the file leaves out has its default.
struct Config {
  struct Core {
    std::string repo = "~/.dotfiles";  // repository location as typed; expand_path gives the root
    unsigned search_threshold = 15;    // picker switches to search above this many candidates
    bool color = true;
    std::string file_manager;  // empty: the desktop's default opener
    bool warn_secrets = true;  // add refuses private keys and warns about credential files
    bool operator==(const Core&) const = default;
  };
  struct Git {
    bool available = true;
    std::optional<bool> enable;  // absent counts as on
    bool auto_commit = true;
    std::string sync_remote;  // empty: not configured
    std::string sync_branch;  // empty: not configured
    bool operator==(const Git&) const = default;
  };
  struct Crypto {
    CryptoMode mode = CryptoMode::symmetric;
    std::string gpg_key;  // empty: not configured
    bool operator==(const Crypto&) const = default;
  };

  Core core;
  Git git;
  Crypto crypto;
  bool operator==(const Config&) const = default;
};

// $XDG_CONFIG_HOME/kestl/config.toml when that variable is an absolute path, else
// <home>/.config/kestl/config.toml, else ./kestl/config.toml when there is no home. Never fails.
std::filesystem::path config_path();

// The configuration at config_path(); the defaults when nothing can be found there (no file is
// created). Fails with "Failed to read config from {path}" (unreadable, a directory, not UTF-8)
// or "Failed to parse config.toml", each with the lower error as its one cause.
Result<Config> load_config();

// Writes `config` as the whole file at config_path(), creating missing parent directories; a
// config.toml that is a symbolic link is written through (fs::write_through) and stays a link.
// Unknown keys and comments of the old file are not kept. Errors carry no context.
Result<void> save_config(const Config& config);

// Parses the text of a config.toml. Unknown tables and keys are ignored; a wrong value type, an
// unknown mode or a TOML syntax error fails with "Failed to parse config.toml" and one cause
// that names the line and column.
Result<Config> parse_config(std::string_view text);

// The file text save_config writes: tables core, git, crypto in that order, optional keys only
// when they carry a value, strings as TOML basic strings.
std::string render_config(const Config& config);

}  // namespace kestl::repo
