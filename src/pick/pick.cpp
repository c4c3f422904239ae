/*
 * Resolves the file a command works on: a given target is checked against the scan or the file
 * system, and without one the user is asked through a file dialog, a path prompt or a list.
 * list_candidates builds that list from the scan and from unscanned files under profile
 * directories, sorted by key; pick_managed_file narrows the keys with search above the configured
 * threshold, shows them with select_item and maps the chosen key back to its value. Every prompt
 * is followed by restore_screen, so nothing drawn stays on the terminal.
 */
#include "pick/pick.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "pick/fuzzy.hpp"
#include "repo/config.hpp"
#include "repo/paths.hpp"
#include "repo/scan.hpp"
#include "repo/storage.hpp"
#include "repo/user_path.hpp"
#include "ui/paint.hpp"
#include "ui/prompt.hpp"
#include "ui/terminal.hpp"
#include "util/fs.hpp"

namespace kestl::pick {
namespace {

namespace stdfs = std::filesystem;
using ui::terminal::ScreenArea;

constexpr std::string_view k_search_hints = "enter: skip   text+enter: search   ctrl+c: cancel";
constexpr std::string_view k_list_hints = "\u2191\u2193: navigate   enter: select   ctrl+c: cancel";
constexpr std::string_view k_empty_path = "Value cannot be empty.";

// An empty line, "Actions:" and the key hints, and another empty line.
std::string actions_block(std::string_view hints) {
  return "\n" + ui::paint("Actions:", ui::k_bold) + " " + ui::paint(hints, ui::k_magenta) + "\n\n";
}

Result<std::string> resolve_managed_target(const repo::Repo& repo, std::string_view target) {
  KESTL_TRY_ASSIGN(const std::vector<repo::ManagedFile> scanned, repo::scan_repository(repo.root));
  // A text with a reading outside HOME names nothing managed.
  if (const auto candidates = repo::home_candidates(repo.home, target)) {
    // Readings are tried in order and the first that names or holds a managed file wins, so the
    // HOME reading beats the current-directory one.
    for (const auto& candidate : *candidates) {
      // The file itself or a directory holding managed files.
      const auto names_or_holds = [&](const repo::ManagedFile& f) {
        // A prefix test, so a directory target matches the files below it; the tests show that
        // .config/nvi does not match .config/nvim.
        return repo::path_starts_with(f.rel, candidate.native());
      };
      if (std::any_of(scanned.begin(), scanned.end(), names_or_holds)) {
        return candidate.string();
      }
    }
  }
  return Error("File is not managed by kestl: " + std::string(target));
}

Result<std::string> resolve_any_target(const repo::Repo& repo, std::string_view target) {
  const stdfs::path path = repo::resolve_user_path(target, repo.home);
  // A dangling link counts as missing, as the tests show.
  if (!fs::exists(path)) {
    return Error("File does not exist: " + path.string());
  }
  return path.string();
}

// The terminal as it was before the picker drew anything, the cursor back where it was.
void restore_screen(ScreenArea& screen) {
  screen.reanchor();
  ui::terminal::show_cursor();
  screen.clear();
}

Result<std::string> pick_any_file(const repo::Repo& repo) {
  stdfs::path chosen;
  if (ui::has_graphical_display() && ui::file_dialog_available()) {
    KESTL_TRY_ASSIGN(chosen, ui::choose_file_in_dialog(repo.home));
  } else {
    KESTL_TRY_ASSIGN(const std::string typed, ui::ask_required_text("File path", k_empty_path));
    chosen = repo::resolve_user_path(typed, repo.home);
  }
  // HOME itself gives an empty rel; joining it would add a trailing separator, so HOME is
  // normalized instead.
  const auto rel = repo::home_relative(chosen, repo.home);
  if (!rel) {
    return Error("Path must be inside HOME directory");
  }
  return (rel->empty() ? repo::normalize_path(repo.home) : repo.home / *rel).string();
}

// Asks for search text until it matches something, and returns the keys to list: all of them for
// an empty answer, else the matching ones, best first.
Result<std::vector<std::string>> search(ScreenArea& screen, const std::vector<std::string>& keys) {
  for (;;) {
    ui::terminal::write(actions_block(k_search_hints));
    const auto answer = ui::ask_text("Search file");
    // Restored before the answer is looked at, so an error or a cancel also leaves nothing drawn.
    restore_screen(screen);
    if (!answer) {
      return answer.error();
    }
    if (answer->empty()) {
      // An empty answer skips the search and lists every key in sorted order.
      return keys;
    }
    const std::vector<std::size_t> order = rank_matches(*answer, keys);
    if (!order.empty()) {
      std::vector<std::string> matched;
      matched.reserve(order.size());
      for (const std::size_t i : order) {
        matched.push_back(keys[i]);
      }
      return matched;
    }
    ui::terminal::write(ui::paint("\nNo files matched. Try again.", ui::k_yellow) + "\n");
  }
}

Result<std::string> pick_managed_file(const repo::Repo& repo, std::string_view title) {
  KESTL_TRY_ASSIGN(const std::vector<repo::ManagedFile> scanned, repo::scan_repository(repo.root));
  const std::vector<Candidate> candidates = list_candidates(repo, scanned);
  if (candidates.empty()) {
    return Error("No managed files found");
  }
  std::vector<std::string> keys;
  keys.reserve(candidates.size());
  for (const auto& candidate : candidates) {
    keys.push_back(candidate.key);
  }
  ScreenArea screen(ScreenArea::Anchor::queried);
  // Strictly more: with the default 15, fifteen files are listed at once and sixteen ask for a
  // search.
  if (keys.size() > repo.config.core.search_threshold) {
    KESTL_TRY_ASSIGN(keys, search(screen, keys));
  }
  ui::terminal::write(actions_block(k_list_hints));
  const auto chosen = ui::select_item(title, keys);
  restore_screen(screen);
  // Any missing choice counts as a cancel, including a list that cannot be shown without a
  // terminal.
  if (!chosen) {
    return Error::cancelled();
  }
  const std::string& key = keys[*chosen];
  // Search may reorder keys, so the chosen index is not a candidate index; the key is found by
  // binary search, which relies on candidates being sorted by key, as the map leaves them.
  const auto found = std::lower_bound(
      candidates.begin(), candidates.end(), key,
      [](const Candidate& candidate, const std::string& k) { return candidate.key < k; });
  return found != candidates.end() && found->key == key ? found->value : key;
}

}  // namespace

std::vector<Candidate> list_candidates(const repo::Repo& repo,
                                       const std::vector<repo::ManagedFile>& scanned) {
  // The map sorts keys as bytes and lets a later copy of a rel overwrite an earlier one, so the
  // copy met last in the scan wins.
  std::map<std::string, std::string> values;
  std::set<stdfs::path> scanned_rels;
  std::set<stdfs::path> scanned_sources;
  for (const auto& file : scanned) {
    values[file.rel] = file.source;
    scanned_rels.emplace(file.rel);
    scanned_sources.emplace(file.source);
  }
  // Files the ignore patterns keep out of the scan (added without a link, say) can still be
  // picked, under the profile directory they are stored in. Neither profiles/ nor a profile
  // directory is entered through a link, which could lead out of the repository.
  const std::vector<fs::DirEntry> profiles =
      fs::is_symlink(repo.profiles_dir())
          ? std::vector<fs::DirEntry>{}
          : fs::list_directory(repo.profiles_dir()).value_or(std::vector<fs::DirEntry>{});
  for (const fs::DirEntry& profile : profiles) {
    // A loose file directly in profiles/ is no profile and is skipped.
    if (profile.kind != fs::FileKind::directory) {
      continue;
    }
    const std::string prefix = std::string(repo::k_profiles_dir) + "/" + profile.rel.string() + "/";
    fs::walk_readable(profile.path, [&](const fs::DirEntry& entry) {
      if (entry.kind == fs::FileKind::regular && !scanned_sources.contains(entry.path) &&
          !scanned_rels.contains(entry.rel)) {
        // emplace keeps an existing key, so a scanned file whose HOME path equals this key keeps
        // its value.
        values.emplace(prefix + entry.rel.string(), entry.path.string());
      }
      return true;
    });
  }
  std::vector<Candidate> candidates;
  candidates.reserve(values.size());
  for (auto& [key, value] : values) {
    candidates.push_back(Candidate{key, std::move(value)});
  }
  return candidates;
}

Result<std::string> pick_file(const repo::Repo& repo, std::optional<std::string_view> target,
                              std::string_view title, bool any_file) {
  if (target) {
    // Checked before any resolving, so 'config' means the configuration file in both modes, with
    // no check that it exists.
    if (*target == "config") {
      return repo::config_path().string();
    }
    return any_file ? resolve_any_target(repo, *target) : resolve_managed_target(repo, *target);
  }
  // Installed only when prompting, so Ctrl+C during a prompt ends the process with status 130.
  ui::terminal::install_interrupt_handler();
  return any_file ? pick_any_file(repo) : pick_managed_file(repo, title);
}

}  // namespace kestl::pick
