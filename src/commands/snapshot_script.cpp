#include "commands/snapshot_script.hpp"

#include <algorithm>

#include "repo/paths.hpp"
#include "util/text.hpp"

namespace kestl::commands {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view k_header = R"script(set -euo pipefail

info()  { echo -e "\033[32m[INFO]\033[0m  $*"; }
warn()  { echo -e "\033[33m[WARN]\033[0m  $*"; }
error() { echo -e "\033[31m[ERROR]\033[0m $*"; exit 1; }

echo "=== Kestl Bootstrap Script ==="
echo ""
info "[1/5] Checking prerequisites..."

command -v git >/dev/null 2>&1 || error "git is not installed. Please install git first."
command -v kestl >/dev/null 2>&1 || error "kestl is not installed. Please install kestl first."
)script";

constexpr std::string_view k_needs_gpg =
    R"script(command -v gpg >/dev/null 2>&1 || error "gpg is not installed. It is required for secret management."
)script";

constexpr std::string_view k_create_intro = R"script(
info "[2/5] Setting up repository..."
)script";

constexpr std::string_view k_create = R"script(
if [ -d "$DEST" ]; then
  info "Repository already exists at $DEST, skipping creation"
else
  mkdir -p "$DEST"
)script";

constexpr std::string_view k_create_without_git =
    R"script(  warn "Git is not available. Repository will not be version-controlled."
fi
)script";

constexpr std::string_view k_create_without_remote = R"script(  git -C "$DEST" init
  warn "No remote configured. Run 'git remote add origin <url>' inside $DEST"
fi
)script";

constexpr std::string_view k_clone_intro = R"script(
info "[2/5] Cloning repository..."
)script";

constexpr std::string_view k_clone = R"script(
if [ -d "$DEST" ]; then
  info "Repository already exists at $DEST, skipping clone"
else
  git clone "$REPO_URL" "$DEST"
fi
)script";

// The script always passes --no-git: after a clone the repository is a git one already.
constexpr std::string_view k_init_and_apply = R"script(
info "[3/5] Initializing Kestl..."
kestl init --repo "$DEST" --no-git

info "[4/5] Applying symlinks..."
kestl apply
)script";

constexpr std::string_view k_no_secrets = R"script(
info "[5/5] No secrets to decrypt, skipping."
)script";

// Tested again on the new machine, as the bundle comes with the clone.
constexpr std::string_view k_decrypt = R"script(
info "[5/5] Decrypting secrets..."
if [ -f "$DEST/.kestl/encrypted.gpg" ]; then
  kestl secret decrypt
else
  info "No secrets to decrypt"
fi
)script";

constexpr std::string_view k_closing = R"script(
echo ""
info "=== Bootstrap complete ==="
info "Run 'kestl status' to verify your setup."
info "Run 'kestl doctor' to check for any issues."
)script";

// The text with every control character as "?": in a comment line a newline would end the
// comment and let the rest of the text run as a command.
std::string without_control_characters(std::string text) {
  std::replace_if(
      text.begin(), text.end(),
      [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
      },
      '?');
  return text;
}

bool is_scheme(std::string_view text) {
  const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto is_scheme_char = [&](char c) {
    return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  };
  return !text.empty() && is_alpha(text.front()) &&
         std::all_of(text.begin(), text.end(), is_scheme_char);
}

}  // namespace

std::string escape_for_double_quotes(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    if (c == '\\' || c == '"' || c == '$' || c == '`') {
      escaped += '\\';
    }
    escaped += c;
  }
  return escaped;
}

std::string snapshot_dest_line(const stdfs::path& root, const stdfs::path& home) {
  if (const std::optional<stdfs::path> rel = repo::home_relative(root, home)) {
    return "DEST=\"$HOME/" + escape_for_double_quotes(text::display_path(*rel)) + "\"";
  }
  return "DEST=\"" + escape_for_double_quotes(text::display_path(root)) + "\"";
}

SharableUrl without_password(std::string_view url) {
  const auto unchanged = [url] { return SharableUrl{std::string(url)}; };
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || !is_scheme(url.substr(0, scheme_end))) {
    return unchanged();
  }
  const std::size_t authority_start = scheme_end + 3;
  const std::size_t authority_end = std::min(url.find_first_of("/?#", authority_start), url.size());
  const std::string_view authority = url.substr(authority_start, authority_end - authority_start);
  // The last "@" ends the user part, so that one left unencoded in a password goes with it.
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) {
    return unchanged();
  }
  const std::string_view user_info = authority.substr(0, at);
  const std::size_t colon = user_info.find(':');
  if (colon == std::string_view::npos || colon + 1 == user_info.size()) {
    return unchanged();
  }
  const std::string_view user = user_info.substr(0, colon);
  std::string kept(url.substr(0, authority_start));
  if (!user.empty()) {
    kept += user;
    kept += '@';
  }
  kept += url.substr(authority_start + at + 1);
  return {std::move(kept), true};
}

std::string build_snapshot_script(const SnapshotFacts& facts) {
  std::string script = "#!/usr/bin/env bash\n# Generated by `kestl snapshot` on " + facts.date +
                       "\n# Repository: " + without_control_characters(facts.root) + "\n";
  script += k_header;
  if (facts.bundle_present) {
    script += k_needs_gpg;
  }
  if (facts.url) {
    script += k_clone_intro;
    script += "REPO_URL=\"" + escape_for_double_quotes(*facts.url) + "\"\n";
    script += facts.dest_line + "\n";
    script += k_clone;
  } else {
    script += k_create_intro;
    script += facts.dest_line + "\n";
    script += k_create;
    script += facts.git_enabled ? k_create_without_remote : k_create_without_git;
  }
  script += k_init_and_apply;
  script += facts.bundle_present ? k_decrypt : k_no_secrets;
  script += k_closing;
  return script;
}

}  // namespace kestl::commands
