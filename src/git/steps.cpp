/*
 * Runs scoped git commands and turns a failed one into an Error that carries a context text and
 * git's own words.
 */
#include "git/steps.hpp"

#include <utility>

#include "git/runner.hpp"
#include "util/text.hpp"

namespace kestl::git {

Error step_failure(const process::ProcessResult& result, std::string_view context) {
  std::string said(text::trim(text::to_utf8_lossy(result.err)));
  // Standard output stands in when standard error is empty: context "commit", an empty stderr and
  // the output "nothing to commit" give "commit: nothing to commit".
  if (said.empty()) {
    said = text::trim(text::to_utf8_lossy(result.out));
  }
  return Error(said.empty() ? std::string(context) : std::string(context) + ": " + said);
}

Result<std::string> run_step(const std::filesystem::path& root, std::vector<std::string> args,
                             std::string_view context) {
  KESTL_TRY_ASSIGN(const process::ProcessResult result, run_scoped(root, std::move(args)));
  if (!result.ok()) {
    return step_failure(result, context);
  }
  return std::string(text::trim(text::to_utf8_lossy(result.out)));
}

}  // namespace kestl::git
