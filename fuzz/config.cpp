// The config.toml reader on any text; what it reads must survive being written and read again.
#include "repo/config.hpp"

#include <cstddef>
#include <cstdint>

#include "harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kestl::repo::Config;
  const kestl::Result<Config> config = kestl::repo::parse_config(kestl::fuzz::text_of(data, size));
  if (config) {
    const kestl::Result<Config> again =
        kestl::repo::parse_config(kestl::repo::render_config(*config));
    kestl::fuzz::require(again.has_value(), "a rendered config parses");
    kestl::fuzz::require(*again == *config, "a rendered config reads as the same settings");
  }
  return 0;
}
