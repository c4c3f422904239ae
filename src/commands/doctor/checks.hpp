#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/workspace.hpp"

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

// One check: its title and how it runs. A run never fails and never changes anything; what goes
// wrong becomes its finding.
struct DoctorCheck {
  std::string_view title;
  CheckResult (*run)(link::Workspace& workspace);
};

// The checks in the order they run: Repository, Config, Git, Permissions, Disk, Symlinks.
std::span<const DoctorCheck> doctor_checks();

}  // namespace kestl::commands::doctor
