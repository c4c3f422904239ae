#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "util/env.hpp"

// Changes to this process's environment and working directory that a test undoes when it ends.
namespace kestl::test {

// Sets (or, given nothing, unsets) an environment variable of this process until the end of
// the scope, then puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = ::getenv(name)) {
      saved_ = old;
    }
    apply(value);
  }
  ~ScopedEnv() { apply(saved_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void apply(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

  const char* name_;
  std::optional<std::string> saved_;
};

// Changes the working directory of this process until the end of the scope.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir) : saved_(env::current_dir()) {
    if (::chdir(dir.c_str()) != 0) {
      ADD_FAILURE() << "chdir failed for " << dir;
    }
  }
  ~ScopedCwd() {
    if (saved_ && ::chdir(saved_->c_str()) != 0) {
      ADD_FAILURE() << "could not return to " << *saved_;
    }
  }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::optional<std::filesystem::path> saved_;
};

}  // namespace kestl::test
