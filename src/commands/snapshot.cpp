#include <filesystem>
#include <optional>
#include <string>

#include "commands/handlers.hpp"
#include "commands/snapshot_script.hpp"
#include "git/commit.hpp"
#include "git/runner.hpp"
#include "repo/encrypted_items.hpp"
#include "repo/user_path.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"
#include "util/clock.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::commands {
namespace {

namespace stdfs = std::filesystem;

// The URL of the remote "origin", or nothing when git cannot tell it. git's output is captured,
// so none of it reaches the terminal.
std::optional<std::string> origin_url(const stdfs::path& root) {
  const Result<process::ProcessResult> asked =
      git::run_plain(root, {"remote", "get-url", "origin"});
  if (!asked || !asked->ok()) {
    return std::nullopt;
  }
  std::string url(text::trim(text::to_utf8_lossy(asked->out)));
  if (url.empty()) {
    return std::nullopt;
  }
  return url;
}

// The remote to clone, as the script may show it to whoever it is shared with: without a
// password, which is said on standard error, beside the script rather than in it.
std::optional<std::string> sharable_origin(const repo::Repo& repo) {
  if (!git::git_enabled(repo.config)) {
    return std::nullopt;
  }
  const std::optional<std::string> url = origin_url(repo.root);
  if (!url) {
    return std::nullopt;
  }
  SharableUrl sharable = without_password(*url);
  if (sharable.password_dropped) {
    ui::print_warning_to_stderr("Left the password out of the remote URL in the script");
  }
  return std::move(sharable.url);
}

}  // namespace

Result<void> run_snapshot(const repo::Repo& repo, const SnapshotCommand& command) {
  // Looking for the bundle creates the control directory; a snapshot taken where there is no
  // repository must not create one, which would stand in the way of a later import.
  const bool bundle_present = fs::exists(repo.root) && fs::exists(repo::bundle_path(repo.root));
  const std::string script = build_snapshot_script(SnapshotFacts{
      .date = clock::local_date(),
      .root = text::display_path(repo.root),
      .dest_line = snapshot_dest_line(repo.root, repo.home),
      .git_enabled = git::git_enabled(repo.config),
      .url = sharable_origin(repo),
      .bundle_present = bundle_present,
  });
  if (!command.output) {
    return ui::write_out_checked(script);
  }
  const stdfs::path path = repo::expand_path(*command.output);
  const stdfs::path dir = path.parent_path();
  KESTL_TRY(with_context(fs::create_directories(dir),
                         "Failed to create directory: " + text::display_path(dir)));
  KESTL_TRY(with_context(fs::write_through(path, script),
                         "Failed to create file: " + text::display_path(path)));
  ui::write_out(ui::result_line(ui::style_bold("Snapshot script created:", ui::k_green),
                                text::display_path(path)));
  return {};
}

}  // namespace kestl::commands
