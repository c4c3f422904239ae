#pragma once

#include <string>
#include <vector>

#include "support/sandbox.hpp"

namespace kestl::test {

// Writes each repository-relative file of the repository at ~/.dotfiles (its content is its
// own path) and the profile store with `active` (a JSON value) and the profiles home and work.
inline void make_repository(Sandbox& home, const std::vector<std::string>& files,
                            const std::string& active = "null") {
  for (const auto& file : files) {
    home.write(home.repo() / file, file);
  }
  home.write(home.repo() / ".kestl/profiles.json",
             "{\"active\": " + active + ", \"profiles\": {\"home\": {}, \"work\": {}}}");
}

}  // namespace kestl::test
