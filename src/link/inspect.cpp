/*
 * Reports the link state of each managed file's HOME path, either for every rel the active profile
 * uses or for the files of one storage scope, and counts states over a file list in parallel.
 * inspect_links picks one of two scan helpers. Each starts a ScanProgress when the scan reports
 * how many rels it has and steps it once per rel. The profile store's error surfaces only from
 * inside the file callback, so the scan reports it only after it reaches a file. The returned
 * count is the rel total given to start, 0 if start never ran.
 */
#include "link/inspect.hpp"

#include <atomic>
#include <numeric>
#include <string_view>

#include "repo/variants.hpp"
#include "ui/progress.hpp"
#include "util/threads.hpp"

namespace kestl::link {

std::size_t LinkHealth::total() const {
  // Sums the four per-state counts.
  return std::accumulate(counts_.begin(), counts_.end(), std::size_t{0});
}

namespace {

// The scan's progress line, counted in rels, started once the scan knows how many there are.
class ScanProgress {
 public:
  // step must follow start: progress_ stays empty until this emplaces it.
  void start(std::size_t rels) {
    rels_ = rels;
    progress_.emplace("Checking", rels);
  }
  void step(const std::string& rel) { progress_->step(rel); }
  // Stays 0 when the scan never called start.
  std::size_t rels() const { return rels_; }

 private:
  std::size_t rels_ = 0;
  std::optional<ui::Progress> progress_;
};

// The active profile as the store gives it.
using ActiveProfile = std::optional<std::string_view>;

// Every file of the storage `scope`, against the variant the active profile uses.
Result<void> inspect_scope(const repo::Repo& repo, const Result<ActiveProfile>& store,
                           const std::string& scope, ScanProgress& progress,
                           const InspectVisit& visit) {
  // A failed store scans with no active profile; its error is returned at the first file.
  const ActiveProfile active = store ? *store : std::nullopt;
  std::string last_rel;  // the progress counts rels
  return repo::for_each_scanned_file(
      repo.root, [&](std::size_t rels) { progress.start(rels); },
      [&](const repo::ManagedFile& file) {
        if (!store) {
          return Result<void>(store.error());
        }
        // Steps only when the rel changes from the previous file, so consecutive entries of one
        // rel from several storages count once.
        if (file.rel != last_rel) {
          progress.step(file.rel);
          last_rel = file.rel;
        }
        if (file.profile == scope) {
          // The state is judged against the source the active profile would use for this rel, not
          // against the scoped file's own source.
          const std::string expected = repo::source_for(repo.root, active, file.rel).native();
          visit(file, link_state(repo.home, file.rel, expected));
        }
        return Result<void>();
      });
}

// Every file the active profile uses.
Result<void> inspect_effective(const repo::Repo& repo, const Result<ActiveProfile>& store,
                               ScanProgress& progress, const InspectVisit& visit) {
  const ActiveProfile active = store ? *store : std::nullopt;
  return repo::for_each_scanned_rel(
      repo.root, active, [&](std::size_t rels) { progress.start(rels); },
      [&](const std::string& rel, const repo::ManagedFile* effective) {
        if (!store) {
          return Result<void>(store.error());
        }
        progress.step(rel);
        // A rel without an effective file still moves the progress but is not visited.
        if (effective) {
          visit(*effective, link_state(repo.home, effective->rel, effective->source));
        }
        return Result<void>();
      });
}

}  // namespace

Result<std::size_t> inspect_links(Workspace& workspace, const std::optional<std::string>& scope,
                                  const InspectVisit& visit) {
  const repo::Repo& repo = workspace.repo();
  const Result<ActiveProfile> store = workspace.active_profile();
  ScanProgress progress;
  // Returns the scan's error at once; otherwise the started rel count is the result.
  KESTL_TRY(scope ? inspect_scope(repo, store, *scope, progress, visit)
                  : inspect_effective(repo, store, progress, visit));
  return progress.rels();
}

LinkHealth inspect_files(const std::filesystem::path& home,
                         const std::vector<repo::ManagedFile>& files) {
  // Each state asks the file system, so the files are looked at on every processor at once.
  std::array<std::atomic<std::size_t>, 4> counts{};
  // Workers share the counters, hence the atomic increments.
  threads::for_each_index(files.size(), threads::hardware_workers(), [&](std::size_t i) {
    const repo::ManagedFile& file = files[i];
    // The enum value indexes the four counters.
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
