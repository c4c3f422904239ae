#pragma once

#include <utility>

#include <gtest/gtest.h>

#include "util/process.hpp"

// Running a helper program from a test, where a failure to start is a test failure.
namespace kestl::test {

// Runs the child to its end. One that cannot start fails the test and gives an empty result.
inline process::ProcessResult run_or_fail(const process::Invocation& call) {
  Result<process::ProcessResult> result = process::run(call);
  if (!result) {
    ADD_FAILURE() << "could not start " << call.argv.front() << ": " << result.error().message();
    return {};
  }
  return *std::move(result);
}

}  // namespace kestl::test
