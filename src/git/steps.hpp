#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/process.hpp"
#include "util/result.hpp"

// git steps whose failures are reported with a context text and whatever git said.
namespace kestl::git {

// "{context}: {stderr}" with git's standard error decoded as lossy UTF-8 and trimmed; its
// trimmed standard output when standard error is empty; `context` alone when both are.
Error step_failure(const process::ProcessResult& result, std::string_view context);

// Runs git in the scoped form with standard output and error captured. Fails when git cannot be
// started (the system's error) or exits with a non-zero status (step_failure with `context`);
// otherwise gives standard output decoded as lossy UTF-8 and trimmed.
Result<std::string> run_step(const std::filesystem::path& root, std::vector<std::string> args,
                             std::string_view context);

}  // namespace kestl::git
