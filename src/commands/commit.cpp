/*
 * Commits through git::auto_commit only when the file system's tense is done, so a dry run commits
 * nothing.
 */
#include "commands/commit.hpp"

#include "git/commit.hpp"

namespace kestl::commands {

void commit_if_done(const repo::Repo& repo, const link::FileSystem& files,
                    std::string_view message) {
  if (files.tense() == ui::Tense::done) {
    git::auto_commit(repo, message);
  }
}

}  // namespace kestl::commands
