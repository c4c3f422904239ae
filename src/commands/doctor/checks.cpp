#include "commands/doctor/checks.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "git/runner.hpp"
#include "git/status.hpp"
#include "link/inspect.hpp"
#include "repo/config.hpp"
#include "repo/managed_file.hpp"
#include "ui/format.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"
#include "util/threads.hpp"

namespace kestl::commands::doctor {
namespace {

// Any of the owner, group and others write bits.
constexpr unsigned k_write_bits = 0222;

// A finding of `issues` problems; the check fails when there is any. The title is the list's.
CheckResult found(std::size_t issues, std::optional<std::string> detail = std::nullopt,
                  std::optional<std::string> hint = std::nullopt) {
  return {
      .detail = std::move(detail), .hint = std::move(hint), .issues = issues, .failed = issues > 0};
}

// The findings joined with ", ", or no detail when there is none.
std::optional<std::string> joined(const std::vector<std::string>& findings) {
  if (findings.empty()) {
    return std::nullopt;
  }
  std::string detail;
  for (const std::string& finding : findings) {
    detail += (detail.empty() ? "" : ", ") + finding;
  }
  return detail;
}

CheckResult check_repository(link::Workspace& workspace) {
  return found(fs::exists(workspace.repo().root) ? 0 : 1);
}

CheckResult check_config(link::Workspace&) {
  return found(fs::exists(repo::config_path()) ? 0 : 1);
}

CheckResult check_git(link::Workspace& workspace) {
  const repo::Repo& repo = workspace.repo();
  if (!git::is_git_repository(repo.root)) {
    return found(1);
  }
  if (!repo.config.git.available) {
    return found(1, "git unavailable", "kestl init");
  }
  const auto entries = git::git_status_entries(repo.root);
  if (!entries) {
    return found(1, "status check failed: " + entries.error().message(), "git status");
  }
  const std::size_t changes = entries->size();
  if (changes == 0) {
    return {};
  }
  return found(changes, std::to_string(changes) + " pending change" + text::plural(changes),
               "kestl git status");
}

// How many of the files' HOME paths fail to open for reading. What cannot be examined at all (a
// missing or dangling link) is the Symlinks check's to report; whatever opens can be examined, so
// the common case needs no second query. The opens wait on the file system, so they run on every
// processor at once.
std::size_t unreadable_count(const std::filesystem::path& home,
                             const std::vector<repo::ManagedFile>& files) {
  std::atomic<std::size_t> count{0};
  threads::for_each_index(files.size(), threads::hardware_workers(), [&](std::size_t i) {
    const std::filesystem::path home_path = home / files[i].rel;
    if (!fs::opens_for_reading(home_path) && fs::exists(home_path)) {
      ++count;
    }
  });
  return count;
}

CheckResult check_permissions(link::Workspace& workspace) {
  const repo::Repo& repo = workspace.repo();
  if (!fs::exists(repo.root)) {
    return {};
  }
  std::vector<std::string> findings;
  if (const auto bits = fs::permission_bits(repo.root); bits && (*bits & k_write_bits) == 0) {
    findings.emplace_back("1 Repository access issue");
  }
  const auto files = workspace.effective_files();
  if (!files) {
    findings.push_back(files.error().message());
  } else if (const std::size_t denied = unreadable_count(repo.home, **files); denied > 0) {
    findings.push_back(std::to_string(denied) + " Permission denied");
  }
  return found(findings.size(), joined(findings));
}

CheckResult check_disk(link::Workspace& workspace) {
  std::uint64_t total = 0;
  fs::walk_readable(workspace.repo().root, [&total](const fs::DirEntry& entry) {
    if (entry.kind == fs::FileKind::regular) {
      total += fs::size_of(entry.path).value_or(0);
    }
    return true;
  });
  return {.detail = ui::format_size(total)};
}

CheckResult check_symlinks(link::Workspace& workspace) {
  const repo::Repo& repo = workspace.repo();
  if (!fs::exists(repo.root)) {
    return {};
  }
  const auto files = workspace.effective_files();
  if (!files) {
    return found(1, files.error().message());
  }
  const link::LinkHealth health = link::inspect_files(repo.home, **files);
  // The labels stay singular whatever the count.
  std::vector<std::string> findings;
  std::size_t issues = 0;
  for (const auto& [state, label] : {std::pair{link::LinkState::broken_symlink, " Broken symlink"},
                                     std::pair{link::LinkState::missing_link, " Missing link"},
                                     std::pair{link::LinkState::not_a_symlink, " Not a symlink"}}) {
    if (const std::size_t count = health.count(state); count > 0) {
      findings.push_back(std::to_string(count) + label);
      issues += count;
    }
  }
  return found(issues, joined(findings));
}

constexpr std::array<DoctorCheck, 6> k_checks{{
    {"Repository", check_repository},
    {"Config", check_config},
    {"Git", check_git},
    {"Permissions", check_permissions},
    {"Disk", check_disk},
    {"Symlinks", check_symlinks},
}};

}  // namespace

std::span<const DoctorCheck> doctor_checks() {
  return k_checks;
}

}  // namespace kestl::commands::doctor
