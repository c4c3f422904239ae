#pragma once

// Helpers for the repo layer's tests: a throwaway directory and scoped changes to the process's
// environment and working directory, undone when the test ends.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"
#include "util/env.hpp"

namespace kestl::repo::testing {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "kestl-repo-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp failed for " << pattern;
    }
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes `content` to `path`, creating the missing parent directories.
inline void write_file(const std::filesystem::path& path, std::string_view content) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary);
  out << content;
  ASSERT_TRUE(out.good()) << "could not write " << path;
}

using test::ScopedEnv;

// Changes the working directory until the end of the scope.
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

}  // namespace kestl::repo::testing
