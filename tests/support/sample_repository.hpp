#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "repo/config.hpp"
#include "repo/managed_file.hpp"
#include "repo/paths.hpp"
#include "repo/profile_store.hpp"
#include "repo/repo.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

// A repository that holds every kind of stored file at once, for the tests of what reads it:
// shared files, two profiles with variants of them, files of the layout older versions used, and
// the repository's own files.
namespace kestl::test {

// The repository below HOME, with the current directory in HOME unless a test moves it.
class SampleRepository : public HomeTree {
 protected:
  SampleRepository() {
    for (const char* file : {"common/.bashrc", "profiles/work/.bashrc",
                             "profiles/laptop/.gitconfig", "profiles/work/.gitconfig",
                             "common/.config/nvim/init.vim", "common/.config/nvim/lua/plugins.lua",
                             "profiles/work/.config/nvim/init.vim", "common/.vimrc", ".vimrc",
                             ".inputrc", "profiles/common/.old", ".gitignore", ".git/config"}) {
      put(file);
    }
    set_active(std::nullopt);
  }

  const repo::Repo& repo() const { return repo_; }

  // Stores a file whose content is its own path in the repository.
  void put(const std::filesystem::path& in_repo) const {
    write_file(root() / in_repo, in_repo.string());
  }

  // Makes `active` the active profile of a store that knows "work" and "laptop".
  void set_active(std::optional<std::string> active) const {
    ASSERT_TRUE(repo::save_profiles(
        root(), repo::Profiles{std::move(active), {{"work", {}}, {"laptop", {}}}}));
  }

  // "<profile> <rel> @ <source in the repository>"
  std::string show(const repo::ManagedFile& f) const {
    return f.profile + " " + f.rel + " @ " +
           repo::home_relative(f.source, root()).value_or(f.source).string();
  }

  std::vector<std::string> show(const std::vector<repo::ManagedFile>& files) const {
    std::vector<std::string> shown;
    for (const auto& f : files) {
      shown.push_back(show(f));
    }
    return shown;
  }

 private:
  repo::Repo repo_{repo::Config{}, root(), home()};
  ScopedCwd cwd_{home()};
};

}  // namespace kestl::test
