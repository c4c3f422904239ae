// The reader of `list --import` files on any text.
#include <cstddef>
#include <cstdint>

#include "harness.hpp"
#include "repo/export_file.hpp"

// Any text goes to the export reader. A rejected parse is an acceptable outcome here, and only an
// accepted file is checked further.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kestl::repo::ExportFile;
  const kestl::Result<ExportFile> file =
      kestl::repo::parse_export(kestl::fuzz::text_of(data, size));
  if (file) {
    // Whatever else an accepted file holds, its version member must have been read as a JSON
    // number and not as a string or other kind.
    kestl::fuzz::require(file->version.kind == kestl::repo::json::Kind::number,
                         "an export file's version is a number");
  }
  return 0;
}
