#include "link/inspect.hpp"

#include <atomic>
#include <numeric>
#include <string_view>

#include "repo/targets.hpp"
#include "ui/progress.hpp"
#include "util/threads.hpp"

namespace kestl::link {

std::size_t LinkHealth::total() const {
  return std::accumulate(counts_.begin(), counts_.end(), std::size_t{0});
}

Result<std::size_t> inspect_links(const repo::Repo& repo, const Result<repo::Profiles>& store,
                                  const std::optional<std::string>& scope,
                                  const InspectVisit& visit) {
  const std::optional<std::string> active = store ? store->active : std::nullopt;
  std::size_t rels = 0;
  std::optional<ui::Progress> progress;
  const auto start = [&](std::size_t count) {
    rels = count;
    progress.emplace("Checking", count);
  };
  const auto check = [&](const repo::ManagedFile& file, std::string_view expected) {
    visit(file, link_state(repo.home, file.rel, expected));
  };
  if (scope) {
    std::string last_rel;  // the progress counts rels
    KESTL_TRY(repo::for_each_scanned_file(repo.root, start, [&](const repo::ManagedFile& file) {
      if (!store) {
        return Result<void>(store.error());
      }
      if (file.rel != last_rel) {
        progress->step(file.rel);
        last_rel = file.rel;
      }
      if (file.profile == *scope) {
        check(file, repo::source_for(repo.root, active, file.rel).native());
      }
      return Result<void>();
    }));
    return rels;
  }
  KESTL_TRY(repo::for_each_scanned_rel(
      repo.root, active, start, [&](const std::string& rel, const repo::ManagedFile* effective) {
        if (!store) {
          return Result<void>(store.error());
        }
        progress->step(rel);
        if (effective) {
          check(*effective, effective->source);
        }
        return Result<void>();
      }));
  return rels;
}

LinkHealth inspect_files(const std::filesystem::path& home,
                         const std::vector<repo::ManagedFile>& files) {
  // Each state asks the file system, so the files are looked at on every processor at once.
  std::array<std::atomic<std::size_t>, 4> counts{};
  threads::for_each_index(files.size(), threads::hardware_workers(), [&](std::size_t i) {
    const repo::ManagedFile& file = files[i];
    ++counts[static_cast<std::size_t>(link_state(home, file.rel, file.source))];
  });
  LinkHealth health;
  for (const LinkState state : {LinkState::linked, LinkState::missing_link,
                                LinkState::broken_symlink, LinkState::not_a_symlink}) {
    health.add(state, counts[static_cast<std::size_t>(state)]);
  }
  return health;
}

}  // namespace kestl::link
