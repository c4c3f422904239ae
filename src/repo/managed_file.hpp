#pragma once

#include <string>

#include "repo/storage.hpp"

// A stored file as the scan reports it: the unit most commands look at, list and act on.
namespace kestl::repo {

// One regular file stored in the repository. Its place in HOME is <home>/<rel>. The paths are
// plain texts ("/"-separated, no trailing separator): a scan makes one per stored file, and
// std::filesystem::path would parse and allocate each one's components. Build a path from them
// where path operations are needed.
struct ManagedFile {
  std::string profile;  // its storage's name (Storage::name): "common", a profile's, or "default"
  std::string rel;      // path inside its storage directory, equal to the HOME-relative path
  std::string source;   // absolute path of the file in the repository
  bool operator==(const ManagedFile&) const = default;

  // The storage the file counts for. A file of an older layout (profiles/common/) counts for the
  // storage that replaced it, so its source need not lie in that storage's directory.
  Storage storage() const { return Storage::named(profile); }
};

}  // namespace kestl::repo
