/*
 * Handles `kestl exclude` by dispatching on its action variant. Add and remove edit the
 * repository's ignore patterns and then auto-commit, while list prints the stored patterns one per
 * line.
 */
#include <string>

#include "commands/handlers.hpp"
#include "git/commit.hpp"
#include "repo/ignore.hpp"
#include "ui/print.hpp"
#include "util/overloaded.hpp"

namespace kestl::commands {

Result<void> run_exclude(const repo::Repo& repo, const ExcludeCommand& command) {
  // Overloaded merges the three lambdas into one visitor. Each alternative of command.action needs
  // a matching lambda, or the visit does not compile.
  return std::visit(Overloaded{
                        [&](const ExcludeCommand::Add& add) -> Result<void> {
                          // KESTL_TRY returns the error early, so a failed edit is never
                          // committed.
                          KESTL_TRY(repo::add_ignore_pattern(repo.root, add.pattern));
                          git::auto_commit(repo, "exclude add " + add.pattern);
                          return {};
                        },
                        [&](const ExcludeCommand::Rm& rm) -> Result<void> {
                          // As with add, the commit only follows a successful removal.
                          KESTL_TRY(repo::remove_ignore_pattern(repo.root, rm.pattern));
                          git::auto_commit(repo, "exclude remove " + rm.pattern);
                          return {};
                        },
                        [&](const ExcludeCommand::List&) -> Result<void> {
                          KESTL_TRY_ASSIGN(const auto patterns,
                                           repo::list_ignore_patterns(repo.root));
                          // An empty list prints a message rather than nothing at all.
                          if (patterns.empty()) {
                            ui::write_out("No patterns in .kestlignore\n");
                            return {};
                          }
                          // The patterns are gathered into one string so the output is written in
                          // a single call.
                          std::string out;
                          for (const auto& pattern : patterns) {
                            out += pattern;
                            out += '\n';
                          }
                          ui::write_out(out);
                          return {};
                        },
                    },
                    command.action);
}

}  // namespace kestl::commands
