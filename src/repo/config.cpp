#include "repo/config.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// toml++ 3.3 asks of each character where whitespace may stand whether it is whitespace, and its
// table has no answer for U+00A1-U+0499, U+2C5E-U+3057 (but U+3000) and U+FB26-U+FEFE: it reaches
// __builtin_unreachable, which is undefined behaviour. Valid TOML holds such characters only in
// strings and comments, where toml++ asks only about the first character after a line-ending
// backslash.
bool is_unanswered(char32_t c) {
  return (c >= 0xA1 && c <= 0x499) || (c >= 0x2C5E && c <= 0x3057 && c != 0x3000) ||
         (c >= 0xFB26 && c <= 0xFEFE);
}

bool is_ascii_digit(char32_t c) {
  return c >= '0' && c <= '9';
}

// What toml++ passes over after a line-ending backslash: line breaks and its horizontal
// whitespace.
bool is_skipped_blank(char32_t c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || c == 0xA0 || c == 0x1680 || c == 0x180E ||
         (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F || c == 0x2060 || c == 0x3000 ||
         c == 0xFEFF;
}

// Stands in for a character toml++ cannot classify where that character is a syntax error.
constexpr std::string_view k_stand_in = "\xEF\xBF\xBD";  // U+FFFD

// A document as toml++ is given it, so that it never asks about a character it cannot answer
// for. Where such a character is a syntax error (outside strings and comments, or escaped),
// k_stand_in replaces it and toml++ stops there as it would have; after a line-ending backslash,
// where it is text, its \U escape does (so columns later on that line count the escape).
struct GuardedText {
  std::string text;
  std::optional<toml::source_position> stand_in_at;  // of the first stand-in
  std::string replaced;                              // the character it stands for
};

// Tells strings, comments and bare tokens apart as toml++ does, and writes the GuardedText.
class Guard {
 public:
  static GuardedText apply(std::string_view document) {
    Guard guard(document);
    guard.run();
    return std::move(guard.out_);
  }

 private:
  enum class In { code, comment, basic, multi_line_basic, literal, multi_line_literal };
  enum class Write { as_is, stand_in, escape };

  explicit Guard(std::string_view document) : document_(document) {}

  void run() {
    for (std::size_t pos = 0; pos < document_.size();) {
      const std::optional<text::CodePoint> decoded = text::decode_utf8(document_, pos);
      if (!decoded) {
        write(document_.substr(pos));  // toml++ stops at ill-formed UTF-8
        return;
      }
      const char32_t c = decoded->value;
      std::size_t size = decoded->size;
      Write how = Write::as_is;
      switch (in_) {
        case In::code:
          how = code(c, pos, size);
          break;
        case In::comment:
          if (c == '\n') {
            in_ = In::code;
            line_ended();
          }
          break;
        case In::basic:
        case In::multi_line_basic:
          how = basic(c, pos, size);
          break;
        case In::literal:
        case In::multi_line_literal:
          if (c == '\'') {
            size = quotes(pos, in_ == In::multi_line_literal);
          }
          break;
      }
      const std::string_view original = document_.substr(pos, size);
      if (how == Write::stand_in) {
        if (!out_.stand_in_at) {
          out_.stand_in_at = at_;
          out_.replaced = original;
        }
        write(k_stand_in);
      } else if (how == Write::escape) {
        char escape[11];
        std::snprintf(escape, sizeof escape, "\\U%08X", static_cast<unsigned>(c));
        write(escape);
      } else {
        write(original);
      }
      pos += size;
    }
  }

  // Outside strings and comments. A value that does not start with a quote or bracket is a bare
  // token, and toml++ may read on through quotes and brackets up to a value terminator.
  //
  // After a value, a space and a digit, toml++ reads on as into a date-time with a space for its
  // 'T' and takes the character after that digit unchecked, even a line break or a character it
  // cannot classify (its debug build asserts there). Such a lone digit is never valid there (a
  // time starts with two), so it is the syntax error toml++ is shown.
  Write code(char32_t c, std::size_t pos, std::size_t& size) {
    const bool terminator = is_skipped_blank(c) || c == 0x85 || c == 0x2028 || c == 0x2029 ||
                            c == ']' || c == '}' || c == ',' || c == '#';
    const bool lone_digit_after_value =
        space_after_value_ && is_ascii_digit(c) &&
        !(pos + size < document_.size() &&
          is_ascii_digit(static_cast<unsigned char>(document_[pos + size])));
    space_after_value_ = in_token_ && c == ' ';
    if (lone_digit_after_value) {
      in_token_ = true;
      return Write::stand_in;
    }
    if (!in_token_ || terminator) {
      in_token_ = false;
      structure(c, pos, size, terminator);
    }
    return is_unanswered(c) ? Write::stand_in : Write::as_is;
  }

  // Outside strings, comments and bare tokens: what the character opens or closes.
  void structure(char32_t c, std::size_t pos, std::size_t& size, bool terminator) {
    switch (c) {
      case '"':
      case '\'':
        size = open_string(pos);
        break;
      case '#':
        in_ = In::comment;
        break;
      case '=':
        in_value_ = true;
        break;
      case '[':
      case '{':
        open_bracket(static_cast<char>(c));
        break;
      case ']':
      case '}':
        close_bracket(static_cast<char>(c));
        break;
      case ',':
        if (!open_.empty()) {
          in_value_ = open_.back() == '[';
        }
        break;
      case '\n':
        line_ended();
        break;
      default:
        in_token_ = in_value_ && !terminator;
        break;
    }
  }

  // The quote at `pos` opens a string; the bytes its delimiter takes.
  std::size_t open_string(std::size_t pos) {
    const char quote = document_[pos];
    const bool multi_line = document_.substr(pos, 3) == std::string(3, quote);
    if (quote == '"') {
      in_ = multi_line ? In::multi_line_basic : In::basic;
    } else {
      in_ = multi_line ? In::multi_line_literal : In::literal;
    }
    return multi_line ? 3 : 1;
  }

  // A table header's brackets hold keys; those of a value open an array or inline table.
  void open_bracket(char bracket) {
    if (in_value_) {
      open_.push_back(bracket);
      in_value_ = bracket == '[';
    }
  }

  void close_bracket(char bracket) {
    if (!open_.empty() && open_.back() == (bracket == ']' ? '[' : '{')) {
      open_.pop_back();
      in_value_ = true;
    }
  }

  Write basic(char32_t c, std::size_t pos, std::size_t& size) {
    const bool multi_line = in_ == In::multi_line_basic;
    if (escaped_) {
      escaped_ = false;
      // toml++ asks first whether this backslash ends the line.
      skipping_ = multi_line && (is_skipped_blank(c) || c == 0x85 || c == 0x2028 || c == 0x2029);
      return is_unanswered(c) ? Write::stand_in : Write::as_is;
    }
    if (c == '\\') {
      escaped_ = true;
    } else if (c == '"') {
      size = quotes(pos, multi_line);
    } else if (!skipping_ || is_skipped_blank(c)) {
      return Write::as_is;
    } else if (is_unanswered(c)) {
      skipping_ = false;
      return Write::escape;
    }
    skipping_ = false;
    return Write::as_is;
  }

  // The bytes a quote at `pos` takes in a string: its closing delimiter, or one or two quotes of
  // text in a multi-line string, which may also end with up to two quotes of text.
  std::size_t quotes(std::size_t pos, bool multi_line) {
    std::size_t run = 1;
    while (pos + run < document_.size() && document_[pos + run] == document_[pos]) {
      ++run;
    }
    if (multi_line && run < 3) {
      return run;
    }
    in_ = In::code;
    return multi_line ? std::min<std::size_t>(run, 5) : 1;
  }

  // Past a line break outside strings, a key starts unless an array goes on.
  void line_ended() {
    if (open_.empty()) {
      in_value_ = false;
    }
  }

  void write(std::string_view text) {
    out_.text.append(text);
    for (const char byte : text) {
      if (byte == '\n') {
        ++at_.line;
        at_.column = 1;
      } else if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) {
        ++at_.column;
      }
    }
  }

  std::string_view document_;
  GuardedText out_;
  toml::source_position at_{1, 1};  // where the next character written lands, as toml++ counts
  In in_ = In::code;
  bool in_value_ = false;           // outside strings, a value rather than a key comes or goes on
  bool in_token_ = false;           // in a value's bare token
  bool space_after_value_ = false;  // the last character was a space right after a bare token
  std::vector<char> open_;          // the arrays and inline tables the values open, innermost last
  bool escaped_ = false;            // in a basic string, the character after a backslash comes next
  bool skipping_ = false;           // in a multi-line basic string, after a line-ending backslash
};

Result<void> read_core(const toml::table& core, Config::Core& config) {
  KESTL_TRY(read_string(core, "core", "repo", config.repo));
  KESTL_TRY(read_unsigned(core, "core", "search_threshold", config.search_threshold));
  KESTL_TRY(read_bool(core, "core", "color", config.color));
  KESTL_TRY(read_string(core, "core", "file_manager", config.file_manager));
  return read_bool(core, "core", "warn_secrets", config.warn_secrets);
}

Result<void> read_git(const toml::table& git, Config::Git& config) {
  KESTL_TRY(read_bool(git, "git", "available", config.available));
  KESTL_TRY(read_optional_bool(git, "git", "enable", config.enable));
  KESTL_TRY(read_bool(git, "git", "auto_commit", config.auto_commit));
  KESTL_TRY(read_string(git, "git", "sync_remote", config.sync_remote));
  return read_string(git, "git", "sync_branch", config.sync_branch);
}

Result<void> read_crypto(const toml::table& crypto, Config::Crypto& config) {
  KESTL_TRY(read_mode(crypto, "crypto", "mode", config.mode));
  return read_string(crypto, "crypto", "gpg_key", config.gpg_key);
}

Result<void> read_document(const toml::table& root, Config& config) {
  KESTL_TRY_ASSIGN(const toml::table* core, section_table(root, "core"));
  if (core != nullptr) {
    KESTL_TRY(read_core(*core, config.core));
  }
  KESTL_TRY_ASSIGN(const toml::table* git, section_table(root, "git"));
  if (git != nullptr) {
    KESTL_TRY(read_git(*git, config.git));
  }
  KESTL_TRY_ASSIGN(const toml::table* crypto, section_table(root, "crypto"));
  if (crypto != nullptr) {
    KESTL_TRY(read_crypto(*crypto, config.crypto));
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
  const GuardedText guarded = Guard::apply(text);
  toml::table root;
  try {
    root = toml::parse(guarded.text);
  } catch (const toml::parse_error& e) {
    std::string description(e.description());
    // toml++ names the character it stopped at.
    if (const std::size_t found = description.find(k_stand_in);
        e.source().begin == guarded.stand_in_at && found != std::string::npos) {
      description.replace(found, k_stand_in.size(), guarded.replaced);
    }
    return Error(description + position(e.source())).wrap(k_parse_context);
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
  line("warn_secrets", bool_text(config.core.warn_secrets));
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
