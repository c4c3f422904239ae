#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace kestl::test {

// Writes each repository-relative file of the repository at ~/.dotfiles (its content is its
// own path) and the profile store with `active` (a JSON value) and the profiles home and work.
inline void make_repository(Sandbox& home, const std::vector<std::string>& files,
                            const std::string& active = "null") {
  for (const auto& file : files) {
    home.write(home.repo() / file, file);
  }
  home.write(home.repo() / ".kestl/profiles.json",
             "{\"active\": " + active + ", \"profiles\": {\"home\": {}, \"work\": {}}}");
}

// Runs git in the sandbox's repository.
inline RunResult repo_git(Sandbox& home, std::vector<std::string> args) {
  args.insert(args.begin(), {"git", "-C", home.repo().string()});
  return home.run(args);
}

// The subject of the repository's newest commit, with its newline.
inline std::string last_subject(Sandbox& home) {
  return repo_git(home, {"log", "-1", "--format=%s"}).out;
}

// An initialised repository holding `sources` (repository-relative, each containing its own
// path) in one commit "setup", linked into HOME by apply.
inline void manage_committed(Sandbox& home, const std::vector<std::string>& sources) {
  ASSERT_EQ(home.kestl({"init"}).status, 0);
  for (const auto& source : sources) {
    home.write(home.repo() / source, source);
  }
  ASSERT_EQ(repo_git(home, {"add", "-A"}).status, 0);
  ASSERT_EQ(repo_git(home, {"commit", "-q", "-m", "setup"}).status, 0);
  const RunResult applied = home.kestl({"apply"});
  ASSERT_EQ(applied.status, 0) << applied.err;
}

// Every name below `dir`, relative to it, with link contents after "->".
inline std::set<std::string> tree_of(const std::filesystem::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().lexically_relative(dir).string();
    if (it->is_symlink(ec)) {
      name += " -> " + std::filesystem::read_symlink(it->path(), ec).string();
    }
    names.insert(std::move(name));
  }
  return names;
}

}  // namespace kestl::test
