#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

// Reads a tar archive held in memory, so that what a bundle holds can be looked at member by
// member before anything of it is written: tar itself would extract links, devices and names
// that climb out.
namespace kestl::crypto {

struct TarMember {
  enum class Type { file, directory, other };
  std::string name;  // as archived, without a trailing "/"
  Type type = Type::other;
  unsigned mode = 0;      // the permission bits
  std::string_view data;  // a file's content, inside the archive's bytes
};

// The members of the archive `bytes` in archive order: ustar and GNU headers, GNU long names and
// pax path and size records. Fails with "Damaged archive: {what}" on a header whose checksum does
// not match, a size or name that cannot be read, or data that runs past the end.
Result<std::vector<TarMember>> read_tar(std::string_view bytes);

}  // namespace kestl::crypto
