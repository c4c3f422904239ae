#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "repo/managed_file.hpp"
#include "repo/repo.hpp"
#include "util/result.hpp"

// The checks `kestl doctor` runs, and what each one finds.
namespace kestl::commands::doctor {

// What one check found.
struct CheckResult {
  std::string title{};                  // the check's name
  std::optional<std::string> detail{};  // a short finding, shown in parentheses
  std::optional<std::string> hint{};    // a command to run, shown after an arrow
  std::size_t issues = 0;               // how many problems the check found
  bool failed = false;                  // whether the check counts as failed
};

// What the checks examine: the opened repository, and the files the active profile uses, read
// once, when a check first asks for them.
class CheckContext {
 public:
  explicit CheckContext(const repo::Repo& repo) : repo_(repo) {}

  const repo::Repo& repo() const { return repo_; }
  // repo::effective_files of the repository, or its error.
  const Result<std::vector<repo::ManagedFile>>& effective_files();

 private:
  const repo::Repo& repo_;
  std::optional<Result<std::vector<repo::ManagedFile>>> effective_files_;
};

// One check: its title and how it runs. A run never fails and never changes anything; what goes
// wrong becomes its finding.
struct DoctorCheck {
  std::string_view title;
  CheckResult (*run)(CheckContext& context);
};

// The checks in the order they run: Repository, Config, Git, Permissions, Disk, Symlinks.
std::span<const DoctorCheck> doctor_checks();

}  // namespace kestl::commands::doctor
