#pragma once

#include <sys/stat.h>

// Repositories in a sandbox, and views of a sandbox that tests compare before and after a
// command.

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace kestl::test {

// The profile store with `active` (a JSON value) and the profiles home and work.
inline std::string home_and_work_store(const std::string& active = "null") {
  return "{\"active\": " + active + ", \"profiles\": {\"home\": {}, \"work\": {}}}";
}

// Writes each repository-relative file of the repository at ~/.dotfiles (its content is its
// own path) and the profile store with `active` (a JSON value) and the profiles home and work.
inline void make_repository(Sandbox& home, const std::vector<std::string>& files,
                            const std::string& active = "null") {
  for (const auto& file : files) {
    home.write(home.repo() / file, file);
  }
  home.write(home.repo() / ".kestl/profiles.json", home_and_work_store(active));
}

// Sends the trash of later runs to <root>/data/Trash, outside HOME, through XDG_DATA_HOME, and
// returns that trash directory.
inline std::filesystem::path trash_in_sandbox(Sandbox& home) {
  home.set_env("XDG_DATA_HOME", (home.root() / "data").string());
  return home.root() / "data/Trash";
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

// The subjects of the repository's commits, newest first, one a line.
inline std::string commit_subjects(Sandbox& home) {
  return repo_git(home, {"log", "--format=%s"}).out;
}

// The number of commits in the repository, with its newline ("0\n" before the first).
inline std::string commit_count(Sandbox& home) {
  return repo_git(home, {"rev-list", "--all", "--count"}).out;
}

// How manage() prepares the repository besides its files.
struct Managed {
  std::string profiles{};  // the profile store to write; empty: the one init leaves
  bool commit = true;      // commit everything as "setup" before linking
};

// An initialised repository at ~/.dotfiles holding `files` (repository-relative, each containing
// its own path), linked into HOME by apply.
inline void manage(Sandbox& home, const std::vector<std::string>& files, const Managed& how = {}) {
  ASSERT_EQ(home.kestl({"init"}).status, 0);
  for (const auto& file : files) {
    home.write(home.repo() / file, file);
  }
  if (!how.profiles.empty()) {
    home.write(home.repo() / ".kestl/profiles.json", how.profiles);
  }
  if (how.commit) {
    ASSERT_EQ(repo_git(home, {"add", "-A"}).status, 0);
    ASSERT_EQ(repo_git(home, {"commit", "-q", "-m", "setup"}).status, 0);
  }
  const RunResult applied = home.kestl({"apply"});
  ASSERT_EQ(applied.status, 0) << applied.err;
}

// Every name below `dir`, relative to it, with link contents after "->" when `with_links`;
// links are never followed. Empty when `dir` is missing.
inline std::set<std::string> names_below(const std::filesystem::path& dir,
                                         bool with_links = false) {
  std::set<std::string> names;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().lexically_relative(dir).string();
    if (with_links && it->is_symlink(ec)) {
      name += " -> " + std::filesystem::read_symlink(it->path(), ec).string();
    }
    names.insert(std::move(name));
  }
  return names;
}

// Every name below `dir`, relative to it, with link contents after "->".
inline std::set<std::string> tree_of(const std::filesystem::path& dir) {
  return names_below(dir, true);
}

// Every name below HOME (the repository's .git left out), with link contents after "->".
inline std::set<std::string> home_state(const Sandbox& home) {
  std::set<std::string> names = tree_of(home.home());
  std::erase_if(names, [](const std::string& name) {
    return name == ".dotfiles/.git" || name.starts_with(".dotfiles/.git/");
  });
  return names;
}

// Puts a git wrapper first on the sandbox's PATH that logs the arguments of every later git run,
// one line each (the --git-dir= and --work-tree= pair left out), and returns the log's path.
inline std::filesystem::path log_git_runs(Sandbox& home) {
  const std::filesystem::path bin = home.root() / "bin";
  std::filesystem::path log = home.root() / "git.log";
  const std::string real = find_on_path("git").value_or("git").string();
  home.write(bin / "git",
             "#!/bin/sh\nargs=\n"
             "for a in \"$@\"; do case \"$a\" in --git-dir=*|--work-tree=*) ;; "
             "*) args=\"$args${args:+ }$a\" ;; esac; done\n"
             "echo \"$args\" >> \"" +
                 log.string() + "\"\nexec \"" + real + "\" \"$@\"\n");
  ::chmod((bin / "git").c_str(), 0755);
  home.set_env("PATH", bin.string() + ":" + home.env().at("PATH"));
  return log;
}

// The text with {home}, {repo} and {root} replaced by the sandbox's HOME, repository and
// temporary directory.
inline std::string with_paths(std::string text, const Sandbox& home) {
  const std::pair<std::string, std::string> names[] = {
      {"{home}", home.home().string()},
      {"{repo}", home.repo().string()},
      {"{root}", home.root().string()},
  };
  for (const auto& [name, value] : names) {
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name)) {
      text.replace(at, name.size(), value);
    }
  }
  return text;
}

}  // namespace kestl::test
