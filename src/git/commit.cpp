#include "git/commit.hpp"

#include <string>

#include "git/runner.hpp"
#include "ui/print.hpp"

namespace kestl::git {

bool git_enabled(const repo::Config& config) {
  return config.git.available && config.git.enable.value_or(true);
}

bool auto_commit_enabled(const repo::Config& config) {
  return config.git.auto_commit && git_enabled(config);
}

void auto_commit(const repo::Repo& repo, std::string_view message) {
  if (!auto_commit_enabled(repo.config)) {
    return;
  }
  std::string full(k_commit_prefix);
  full += message;
  if (const auto committed = commit_all(repo.root, full); !committed) {
    ui::print_warning("Automatic commit failed: " + committed.error().message());
  }
}

}  // namespace kestl::git
