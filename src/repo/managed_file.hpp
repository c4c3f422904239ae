#pragma once

#include <filesystem>
#include <string>

namespace kestl::repo {

// One regular file stored in the repository. Its place in HOME is <home>/<rel>.
struct ManagedFile {
  std::string profile;        // "common", a profile's name, or "default" (stored at the root)
  std::filesystem::path rel;  // path inside its storage directory, equal to the HOME-relative path
  std::filesystem::path source;  // absolute path of the file in the repository
  bool operator==(const ManagedFile&) const = default;
};

}  // namespace kestl::repo
