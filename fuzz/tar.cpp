// The reader of decrypted bundles on any bytes: a bundle may come from someone else's repository.
#include <cstddef>
#include <cstdint>

#include "crypto/tar_reader.hpp"
#include "harness.hpp"

// The input bytes are read as an archive. A rejected archive ends the run quietly, while each
// member of an accepted one must meet both properties below.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = kestl::fuzz::text_of(data, size);
  const kestl::Result<std::vector<kestl::crypto::TarMember>> members =
      kestl::crypto::read_tar(bytes);
  if (members) {
    for (const kestl::crypto::TarMember& member : *members) {
      // Each member's data must be a view into the input buffer that starts at or after its first
      // byte and ends at or before its last. An empty view is exempt from the bounds check.
      kestl::fuzz::require(member.data.empty() || (member.data.data() >= bytes.data() &&
                                                   member.data.data() + member.data.size() <=
                                                       bytes.data() + bytes.size()),
                           "a member's data lies inside the archive");
      // 07777 is octal: the set-user-ID, set-group-ID and sticky bits plus read, write and execute
      // for owner, group and others. Any file-type bits above these fail the property.
      kestl::fuzz::require(member.mode <= 07777, "a mode is permission bits only");
    }
  }
  return 0;
}
