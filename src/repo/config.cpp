#include "repo/config.hpp"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

#include <toml++/toml.h>

#include "util/env.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::repo {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* k_parse_context = "Failed to parse config.toml";

// A TOML basic string. Control characters are escaped so the value survives a round trip.
std::string toml_quote(std::string_view value) {
  std::string out = "\"";
  for (const char ch : value) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(byte));
          out += escape;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string position(const toml::source_region& where) {
  if (where.begin.line == 0) {
    return {};
  }
  return " at line " + std::to_string(where.begin.line) + ", column " +
         std::to_string(where.begin.column);
}

// The value as the error messages show it, e.g. string "yes" or integer `1`.
std::string describe(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table:
      return "table";
    case toml::node_type::array:
      return "array";
    case toml::node_type::string:
      return "string " + toml_quote(*node.value_exact<std::string>());
    default:
      break;
  }
  std::ostringstream text;
  node.visit([&](const auto& value) {
    if constexpr (toml::is_value<decltype(value)>) {
      text << value;
    }
  });
  switch (node.type()) {
    case toml::node_type::integer:
      return "integer `" + text.str() + "`";
    case toml::node_type::floating_point:
      return "float `" + text.str() + "`";
    case toml::node_type::boolean:
      return "boolean `" + text.str() + "`";
    case toml::node_type::date:
      return "date `" + text.str() + "`";
    case toml::node_type::time:
      return "time `" + text.str() + "`";
    default:
      return "date-time `" + text.str() + "`";
  }
}

// The key's path as messages name it, e.g. `core.color`.
std::string key_name(std::string_view section, std::string_view key) {
  return "`" + std::string(section) + "." + std::string(key) + "`";
}

Error invalid_type(const toml::node& node, std::string_view expected, std::string_view section,
                   std::string_view key) {
  return Error("invalid type: " + describe(node) + ", expected " + std::string(expected) +
               " for key " + key_name(section, key) + position(node.source()));
}

Result<void> read_bool(const toml::table& table, std::string_view section, std::string_view key,
                       bool& out) {
  const toml::node* node = table.get(key);
  if (node == nullptr) {
    return {};
  }
  if (const auto value = node->value_exact<bool>()) {
    out = *value;
    return {};
  }
  return invalid_type(*node, "a boolean", section, key);
}

Result<void> read_optional_bool(const toml::table& table, std::string_view section,
                                std::string_view key, std::optional<bool>& out) {
  if (table.get(key) == nullptr) {
    return {};
  }
  bool value = false;
  KESTL_TRY(read_bool(table, section, key, value));
  out = value;
  return {};
}

Result<void> read_string(const toml::table& table, std::string_view section, std::string_view key,
                         std::string& out) {
  const toml::node* node = table.get(key);
  if (node == nullptr) {
    return {};
  }
  if (auto value = node->value_exact<std::string>()) {
    out = std::move(*value);
    return {};
  }
  return invalid_type(*node, "a string", section, key);
}

Result<void> read_unsigned(const toml::table& table, std::string_view section, std::string_view key,
                           unsigned& out) {
  const toml::node* node = table.get(key);
  if (node == nullptr) {
    return {};
  }
  const auto value = node->value_exact<std::int64_t>();
  if (!value) {
    return invalid_type(*node, "an unsigned integer", section, key);
  }
  constexpr auto max = std::numeric_limits<unsigned>::max();
  if (*value < 0 || static_cast<std::uint64_t>(*value) > max) {
    const std::string expected =
        *value < 0 ? "an unsigned integer" : "an unsigned integer up to " + std::to_string(max);
    return Error("invalid value: integer `" + std::to_string(*value) + "`, expected " + expected +
                 " for key " + key_name(section, key) + position(node->source()));
  }
  out = static_cast<unsigned>(*value);
  return {};
}

Result<void> read_mode(const toml::table& table, std::string_view section, std::string_view key,
                       CryptoMode& out) {
  const toml::node* node = table.get(key);
  if (node == nullptr) {
    return {};
  }
  const auto value = node->value_exact<std::string>();
  if (!value) {
    return invalid_type(*node, "a string", section, key);
  }
  if (*value == "symmetric") {
    out = CryptoMode::symmetric;
  } else if (*value == "asymmetric") {
    out = CryptoMode::asymmetric;
  } else {
    return Error("unknown variant `" + *value + "`, expected `symmetric` or `asymmetric` for key " +
                 key_name(section, key) + position(node->source()));
  }
  return {};
}

// The named top-level table; nullptr when it is absent, an error when it is not a table.
Result<const toml::table*> section_table(const toml::table& root, std::string_view name) {
  const toml::node* node = root.get(name);
  if (node == nullptr) {
    return static_cast<const toml::table*>(nullptr);
  }
  if (const toml::table* table = node->as_table()) {
    return table;
  }
  return Error("invalid type: " + describe(*node) + ", expected a table for key `" +
               std::string(name) + "`" + position(node->source()));
}

Result<void> read_document(const toml::table& root, Config& config) {
  KESTL_TRY_ASSIGN(const toml::table* core, section_table(root, "core"));
  if (core != nullptr) {
    KESTL_TRY(read_string(*core, "core", "repo", config.core.repo));
    KESTL_TRY(read_unsigned(*core, "core", "search_threshold", config.core.search_threshold));
    KESTL_TRY(read_bool(*core, "core", "color", config.core.color));
    KESTL_TRY(read_string(*core, "core", "file_manager", config.core.file_manager));
  }
  KESTL_TRY_ASSIGN(const toml::table* git, section_table(root, "git"));
  if (git != nullptr) {
    KESTL_TRY(read_bool(*git, "git", "available", config.git.available));
    KESTL_TRY(read_optional_bool(*git, "git", "enable", config.git.enable));
    KESTL_TRY(read_bool(*git, "git", "auto_commit", config.git.auto_commit));
    KESTL_TRY(read_string(*git, "git", "sync_remote", config.git.sync_remote));
    KESTL_TRY(read_string(*git, "git", "sync_branch", config.git.sync_branch));
  }
  KESTL_TRY_ASSIGN(const toml::table* crypto, section_table(root, "crypto"));
  if (crypto != nullptr) {
    KESTL_TRY(read_mode(*crypto, "crypto", "mode", config.crypto.mode));
    KESTL_TRY(read_string(*crypto, "crypto", "gpg_key", config.crypto.gpg_key));
  }
  return {};
}

std::string_view bool_text(bool value) {
  return value ? "true" : "false";
}

}  // namespace

stdfs::path config_path() {
  stdfs::path dir;
  if (const auto xdg = env::get("XDG_CONFIG_HOME"); xdg && stdfs::path(*xdg).is_absolute()) {
    dir = *xdg;
  } else if (const auto home = env::home_dir()) {
    dir = *home / ".config";
  } else {
    dir = ".";
  }
  return dir / "kestl" / "config.toml";
}

Result<Config> load_config() {
  const stdfs::path path = config_path();
  if (!fs::exists(path)) {
    return Config{};
  }
  const std::string context = "Failed to read config from " + path.string();
  KESTL_TRY_ASSIGN(const std::string text, with_context(fs::read_file(path), context));
  if (!text::is_valid_utf8(text)) {
    return Error("stream did not contain valid UTF-8").wrap(context);
  }
  return parse_config(text);
}

Result<void> save_config(const Config& config) {
  const stdfs::path path = config_path();
  KESTL_TRY(fs::create_directories(path.parent_path()));
  // Through a link: a config.toml that is itself a managed link stays one.
  return fs::write_through(path, render_config(config));
}

Result<Config> parse_config(std::string_view text) {
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& e) {
    return Error(std::string(e.description()) + position(e.source())).wrap(k_parse_context);
  }
  Config config;
  if (auto read = read_document(root, config); !read) {
    return std::move(read).error().wrap(k_parse_context);
  }
  return config;
}

std::string render_config(const Config& config) {
  std::string out;
  auto line = [&out](std::string_view key, std::string_view value) {
    out.append(key).append(" = ").append(value).append("\n");
  };
  out += "[core]\n";
  line("repo", toml_quote(config.core.repo));
  line("search_threshold", std::to_string(config.core.search_threshold));
  line("color", bool_text(config.core.color));
  if (!config.core.file_manager.empty()) {
    line("file_manager", toml_quote(config.core.file_manager));
  }
  out += "\n[git]\n";
  line("available", bool_text(config.git.available));
  if (config.git.enable) {
    line("enable", bool_text(*config.git.enable));
  }
  line("auto_commit", bool_text(config.git.auto_commit));
  if (!config.git.sync_remote.empty()) {
    line("sync_remote", toml_quote(config.git.sync_remote));
  }
  if (!config.git.sync_branch.empty()) {
    line("sync_branch", toml_quote(config.git.sync_branch));
  }
  out += "\n[crypto]\n";
  line("mode", config.crypto.mode == CryptoMode::symmetric ? "\"symmetric\"" : "\"asymmetric\"");
  if (!config.crypto.gpg_key.empty()) {
    line("gpg_key", toml_quote(config.crypto.gpg_key));
  }
  return out;
}

}  // namespace kestl::repo
