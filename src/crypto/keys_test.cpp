/*
 * Checks the two colon-listing parsers on hand-written gpg output that mixes CRLF and LF lines and
 * includes records they must skip.
 */
#include "crypto/keys.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestl::crypto {
namespace {

TEST(SecretKeys, EachKeyTakesItsFirstNonEmptyUserIdOnceInListingOrder) {
  const std::string listing =
      "sec:u:255:22:AAAA1111BBBB2222:1700000000:::u:::scESC:::+:::ed25519:::0:\r\n"
      "fpr:::::::::0123456789ABCDEF:\r\n"
      "uid:u::::1700000000::HASH::::::::::0:\r\n"  // empty user ID: the next one counts
      "uid:u::::1700000000::HASH::Alice <alice@example.org>::::::::::0:\r\n"
      "uid:u::::1700000000::HASH::Alice (work) <alice@work.example>::::::::::0:\n"
      "ssb:u:255:18:CCCC3333DDDD4444:1700000000::::::e:::+:::cv25519::\n"
      "sec#:u:255:22:EEEE5555FFFF6666:1700000000:::u:::scESC:::::ed25519:::0:\n"
      "uid:u::::1700000000::HASH::Bob <bob@example.org>::::::::::0:\n"
      "sec:u:255:22:AAAA1111BBBB2222:1700000000:::u:::scESC:::+:::ed25519:::0:\n"
      "uid:u::::1700000000::HASH::Alice again::::::::::0:\n"
      "uid:short\n"
      "sec:u\n"  // no key ID: its user IDs are not taken
      "uid:u::::1::H::Nobody:\n";
  // Expected trace: the first uid has an empty field 10, so the second names AAAA; the third is
  // skipped; ssb is ignored; sec# names EEEE; the repeated AAAA and its "Alice again" are dropped
  // by de-duplication; "uid:short" lacks field 10; "sec:u" has no ID, so Nobody is not taken.
  EXPECT_EQ(parse_secret_keys(listing),
            (std::vector<GpgKey>{{"AAAA1111BBBB2222", "Alice <alice@example.org>"},
                                 {"EEEE5555FFFF6666", "Bob <bob@example.org>"}}));
  // An empty listing yields no keys.
  EXPECT_EQ(parse_secret_keys(""), std::vector<GpgKey>{});
}

TEST(PublicKeys, KeyIdsAreThoseOfThePrimaryKeyAndItsSubkeys) {
  const std::string listing =
      "tru::1:1700000000:0:3:1:5\n"
      "pub:u:255:22:AAAA1111BBBB2222:1700000000:::u:::scESC:::::ed25519:::0:\n"
      "fpr:::::::::0123456789ABCDEFAAAA1111BBBB2222:\n"
      "uid:u::::1700000000::HASH::Alice <a@example.org>::::::::::0:\n"
      "sub:u:255:18:CCCC3333DDDD4444:1700000000::::::e:::::cv25519::\n"
      "sub:u:255:18::1700000000::::::e:::::cv25519::\n";
  // The tru, fpr and uid records are ignored, and the second sub record is dropped for its empty
  // field 5.
  EXPECT_EQ(parse_key_ids(listing),
            (std::vector<std::string>{"AAAA1111BBBB2222", "CCCC3333DDDD4444"}));
  EXPECT_EQ(parse_key_ids(""), std::vector<std::string>{});
}

}  // namespace
}  // namespace kestl::crypto
