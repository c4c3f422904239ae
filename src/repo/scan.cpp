#include "repo/scan.hpp"

namespace kestl::repo {

Result<std::vector<ManagedFile>> scan_repository(const std::filesystem::path&) {
  return std::vector<ManagedFile>{};
}

}  // namespace kestl::repo
