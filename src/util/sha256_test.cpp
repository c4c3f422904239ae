/*
 * Checks the hasher against fixed known digests, both through one hex_digest call and fed to a
 * Hasher seven bytes at a time.
 */
#include "util/sha256.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestl::sha256 {
namespace {

TEST(Sha256, KnownDigestsWholeAndInPieces) {
  struct Case {
    std::string input;
    std::string digest;
  };
  const std::vector<Case> cases = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // 56 bytes: two blocks
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    // Only the first 20 characters go into the trace, so the million-byte input does not flood a
    // failure message.
    SCOPED_TRACE(c.input.substr(0, 20));
    EXPECT_EQ(hex_digest(c.input), c.digest);
    Hasher pieces;
    // Seven does not divide 64, so pieces cross block edges at changing offsets; the empty input
    // makes no update at all and must still give its digest.
    for (std::size_t at = 0; at < c.input.size(); at += 7) {
      pieces.update(std::string_view(c.input).substr(at, 7));
    }
    EXPECT_EQ(pieces.hex_digest(), c.digest);
  }
}

}  // namespace
}  // namespace kestl::sha256
