#pragma once

// A throwaway directory for tests that need no sandboxed HOME, and plain file access inside it.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace kestl::test {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "kestl-test-XXXXXX").string();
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
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  EXPECT_TRUE(out) << "could not write " << path;
}

// The file's content; "" when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A HOME in a fresh temporary directory (symbolic links resolved, as getcwd reports it), with
// the repository at HOME/.dotfiles and a directory "elsewhere" beside HOME.
class HomeTree : public ::testing::Test {
 protected:
  HomeTree()
      : base_(std::filesystem::canonical(dir_.path())),
        home_(base_ / "home"),
        root_(home_ / ".dotfiles") {
    std::filesystem::create_directories(root_);
    std::filesystem::create_directories(base_ / "elsewhere");
  }

  const std::filesystem::path& base() const { return base_; }
  const std::filesystem::path& home() const { return home_; }
  const std::filesystem::path& root() const { return root_; }

 private:
  TempDir dir_;
  std::filesystem::path base_;
  std::filesystem::path home_;
  std::filesystem::path root_;
};

}  // namespace kestl::test
