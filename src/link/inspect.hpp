#pragma once

// One look at the health of the links, shared by status, doctor and apply --check so that they
// agree on the state of every managed file.

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/primitives.hpp"
#include "link/workspace.hpp"
#include "repo/managed_file.hpp"
#include "util/result.hpp"

namespace kestl::link {

// How many managed files are in each link state.
class LinkHealth {
 public:
  void add(LinkState state, std::size_t files = 1) {
    counts_[static_cast<std::size_t>(state)] += files;
  }
  std::size_t count(LinkState state) const { return counts_[static_cast<std::size_t>(state)]; }
  std::size_t total() const;
  // Whether any file is in a state other than linked.
  bool has_problem() const { return count(LinkState::linked) != total(); }

 private:
  std::array<std::size_t, 4> counts_{};
};

// Called with each file looked at and the state of its HOME path.
using InspectVisit = std::function<void(const repo::ManagedFile& file, LinkState state)>;

// Looks at the HOME path of every file the active profile uses or, with `scope`, of every file
// of that storage against the variant the active profile uses; streams the scan, in its order,
// with a "Checking" progress line. Gives the number of HOME paths the repository manages: 0 when
// it manages none. The profile store's error is returned only once the scan has found a file.
Result<std::size_t> inspect_links(Workspace& workspace, const std::optional<std::string>& scope,
                                  const InspectVisit& visit);

// The states of the HOME paths of `files` against their sources, looked at on every processor
// at once.
LinkHealth inspect_files(const std::filesystem::path& home,
                         const std::vector<repo::ManagedFile>& files);

}  // namespace kestl::link
