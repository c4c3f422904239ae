#pragma once

#include <string>

namespace kestl::repo {

// One regular file stored in the repository. Its place in HOME is <home>/<rel>. The paths are
// plain texts ("/"-separated, no trailing separator): a scan makes one per stored file, and
// std::filesystem::path would parse and allocate each one's components. Build a path from them
// where path operations are needed.
struct ManagedFile {
  std::string profile;  // "common", a profile's name, or "default" (stored at the root)
  std::string rel;      // path inside its storage directory, equal to the HOME-relative path
  std::string source;   // absolute path of the file in the repository
  bool operator==(const ManagedFile&) const = default;
};

}  // namespace kestl::repo
