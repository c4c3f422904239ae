#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// SHA-256, for telling whether content changed without keeping the content.
namespace kestl::sha256 {

// A running digest: feed it bytes in any pieces, then take the hex text of the whole.
class Hasher {
 public:
  Hasher();
  void update(std::string_view bytes);
  // The 64 lower-case hex digits of the digest of everything fed. Ends the hasher's use.
  std::string hex_digest();

 private:
  void compress(const unsigned char* block);

  std::array<std::uint32_t, 8> state_;
  std::array<unsigned char, 64> block_{};
  std::size_t filled_ = 0;
  std::uint64_t total_ = 0;
};

// The hex digest of `bytes`.
std::string hex_digest(std::string_view bytes);

}  // namespace kestl::sha256
