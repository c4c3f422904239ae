#include "commands/snapshot_script.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestl::commands {
namespace {

TEST(EscapeForDoubleQuotes, PrefixesTheFourSpecialCharactersOnly) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"https://example.org/dots.git", "https://example.org/dots.git"},
      {"a$b", "a\\$b"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"C:\\dots", "C:\\\\dots"},
      {"`id`", "\\`id\\`"},
      // The backslashes put before "$" and the backquote are not doubled themselves.
      {"\\$`\"", "\\\\\\$\\`\\\""},
      {"it's\nfine\t!", "it's\nfine\t!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(escape_for_double_quotes(c.text), c.escaped);
  }
}

TEST(SnapshotDestLine, UsesHomeForARootInsideItAndTheWholePathElsewhere) {
  struct Case {
    std::string root;
    std::string home;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"/home/u/.dotfiles", "/home/u", "DEST=\"$HOME/.dotfiles\""},
      {"/home/u/work/dots", "/home/u", "DEST=\"$HOME/work/dots\""},
      {"/home/u", "/home/u", "DEST=\"$HOME/\""},
      {"/srv/dots", "/home/u", "DEST=\"/srv/dots\""},
      // Not inside: HOME must be a whole-component prefix.
      {"/home/user/dots", "/home/u", "DEST=\"/home/user/dots\""},
      {"/home/u/my $dots", "/home/u", "DEST=\"$HOME/my \\$dots\""},
      {"/srv/\"dots`", "/home/u", "DEST=\"/srv/\\\"dots\\`\""},
      {"/home/u/bad\xff", "/home/u", "DEST=\"$HOME/bad\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    EXPECT_EQ(snapshot_dest_line(c.root, c.home), c.line);
  }
}

TEST(WithoutPassword, LeavesThePasswordOutAndKeepsTheUser) {
  struct Case {
    std::string url;
    std::string kept;
    bool dropped;
  };
  const std::vector<Case> cases = {
      {"https://user:TOKEN@example.org/dots.git", "https://user@example.org/dots.git", true},
      {"https://user:TOKEN@example.org:8443/dots.git", "https://user@example.org:8443/dots.git",
       true},
      {"ssh://git:secret@example.org/dots.git", "ssh://git@example.org/dots.git", true},
      {"https://user:p@ss:word@example.org", "https://user@example.org", true},
      {"https://:TOKEN@example.org/dots.git", "https://example.org/dots.git", true},
      {"git+https://user:TOKEN@example.org/d?ref=a@b", "git+https://user@example.org/d?ref=a@b",
       true},
      // Nothing to leave out.
      {"https://user@example.org/dots.git", "https://user@example.org/dots.git", false},
      {"https://user:@example.org/dots.git", "https://user:@example.org/dots.git", false},
      {"https://example.org/dots.git", "https://example.org/dots.git", false},
      {"https://example.org/a:b@c", "https://example.org/a:b@c", false},
      {"git@example.org:me/dots.git", "git@example.org:me/dots.git", false},
      {"user:pass@example.org:dots.git", "user:pass@example.org:dots.git", false},
      {"ssh://git@example.org/dots.git", "ssh://git@example.org/dots.git", false},
      {"file:///srv/dots.git", "file:///srv/dots.git", false},
      {"/srv/a://u:p@b", "/srv/a://u:p@b", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const SharableUrl sharable = without_password(c.url);
    EXPECT_EQ(sharable.url, c.kept);
    EXPECT_EQ(sharable.password_dropped, c.dropped);
  }
}

constexpr std::string_view k_after_header = R"(set -euo pipefail

info()  { echo -e "\033[32m[INFO]\033[0m  $*"; }
warn()  { echo -e "\033[33m[WARN]\033[0m  $*"; }
error() { echo -e "\033[31m[ERROR]\033[0m $*"; exit 1; }

echo "=== Kestl Bootstrap Script ==="
echo ""
info "[1/5] Checking prerequisites..."

command -v git >/dev/null 2>&1 || error "git is not installed. Please install git first."
command -v kestl >/dev/null 2>&1 || error "kestl is not installed. Please install kestl first."
)";

constexpr std::string_view k_gpg_line =
    "command -v gpg >/dev/null 2>&1 || error \"gpg is not installed. It is required for secret "
    "management.\"\n";

constexpr std::string_view k_without_git = R"(
info "[2/5] Setting up repository..."
DEST="$HOME/.dotfiles"

if [ -d "$DEST" ]; then
  info "Repository already exists at $DEST, skipping creation"
else
  mkdir -p "$DEST"
  warn "Git is not available. Repository will not be version-controlled."
fi
)";

constexpr std::string_view k_without_remote = R"(
info "[2/5] Setting up repository..."
DEST="$HOME/.dotfiles"

if [ -d "$DEST" ]; then
  info "Repository already exists at $DEST, skipping creation"
else
  mkdir -p "$DEST"
  git -C "$DEST" init
  warn "No remote configured. Run 'git remote add origin <url>' inside $DEST"
fi
)";

constexpr std::string_view k_clone = R"(
info "[2/5] Cloning repository..."
REPO_URL="https://example.org/\$HOME/\"q\"/\\/\`id\`.git"
DEST="$HOME/.dotfiles"

if [ -d "$DEST" ]; then
  info "Repository already exists at $DEST, skipping clone"
else
  git clone "$REPO_URL" "$DEST"
fi
)";

constexpr std::string_view k_init_and_apply = R"(
info "[3/5] Initializing Kestl..."
kestl init --repo "$DEST" --no-git

info "[4/5] Applying symlinks..."
kestl apply
)";

constexpr std::string_view k_no_secrets = R"(
info "[5/5] No secrets to decrypt, skipping."
)";

constexpr std::string_view k_decrypt = R"(
info "[5/5] Decrypting secrets..."
if [ -f "$DEST/.kestl/encrypted.gpg" ]; then
  kestl secret decrypt
else
  info "No secrets to decrypt"
fi
)";

constexpr std::string_view k_closing = R"(
echo ""
info "=== Bootstrap complete ==="
info "Run 'kestl status' to verify your setup."
info "Run 'kestl doctor' to check for any issues."
)";

TEST(BuildSnapshotScript, ChoosesTheBlocksFromGitTheRemoteAndTheBundle) {
  struct Case {
    bool git_enabled;
    std::optional<std::string> url;
    bool bundle_present;
    std::string_view repository;
    std::string_view secrets;
  };
  const std::string url = "https://example.org/$HOME/\"q\"/\\/`id`.git";
  const std::vector<Case> cases = {
      {false, std::nullopt, false, k_without_git, k_no_secrets},
      {false, std::nullopt, true, k_without_git, k_decrypt},
      {true, std::nullopt, false, k_without_remote, k_no_secrets},
      {true, std::nullopt, true, k_without_remote, k_decrypt},
      {true, url, false, k_clone, k_no_secrets},
      {true, url, true, k_clone, k_decrypt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.repository.substr(0, 40)) + (c.bundle_present ? " bundle" : ""));
    const std::string script = build_snapshot_script({
        .date = "2025-01-31",
        .root = "/home/u/.dotfiles",
        .dest_line = "DEST=\"$HOME/.dotfiles\"",
        .git_enabled = c.git_enabled,
        .url = c.url,
        .bundle_present = c.bundle_present,
    });
    const std::string expected =
        "#!/usr/bin/env bash\n# Generated by `kestl snapshot` on 2025-01-31\n"
        "# Repository: /home/u/.dotfiles\n" +
        std::string(k_after_header) + std::string(c.bundle_present ? k_gpg_line : "") +
        std::string(c.repository) + std::string(k_init_and_apply) + std::string(c.secrets) +
        std::string(k_closing);
    EXPECT_EQ(script, expected);
  }
}

TEST(BuildSnapshotScript, WritesControlCharactersOfTheRootCommentAsQuestionMarks) {
  struct Case {
    std::string root;
    std::string comment;
  };
  const std::vector<Case> cases = {
      {"/home/u/.dotfiles", "# Repository: /home/u/.dotfiles\n"},
      {"/home/u/dots\nrm -rf ~", "# Repository: /home/u/dots?rm -rf ~\n"},
      {"/home/u/a\rb\tc\x7f"
       "d\x1b[31m",
       "# Repository: /home/u/a?b?c?d?[31m\n"},
      {"/home/u/d\xC3\xA9j\xC3\xA0 $x \"", "# Repository: /home/u/d\xC3\xA9j\xC3\xA0 $x \"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    const std::string script =
        build_snapshot_script({.date = "2025-01-31", .root = c.root, .dest_line = "DEST=\"/x\""});
    const std::string head = "#!/usr/bin/env bash\n# Generated by `kestl snapshot` on 2025-01-31\n";
    ASSERT_TRUE(script.starts_with(head));
    EXPECT_EQ(script.substr(head.size(), c.comment.size()), c.comment);
    EXPECT_EQ(script.substr(head.size() + c.comment.size(), 18), "set -euo pipefail\n");
  }
}

}  // namespace
}  // namespace kestl::commands
