#pragma once

#include <filesystem>
#include <string_view>

#include "util/process.hpp"
#include "util/result.hpp"

namespace kestl::crypto {

// The plain tar archive of the secrets while it exists: in a private directory outside the
// repository (so that no automatic commit can ever pick it up), made by mkdtemp under
// $XDG_RUNTIME_DIR when that is set and usable, else under the system temporary directory, with
// mode 0700. The directory and everything in it go when this object does, and also when SIGINT,
// SIGTERM or SIGHUP arrives meanwhile (the signal then ends the process as it would have).
// One exists at a time.
class PlainArchive {
 public:
  PlainArchive() = default;
  ~PlainArchive();
  PlainArchive(const PlainArchive&) = delete;
  PlainArchive& operator=(const PlainArchive&) = delete;

  // Makes the private directory; path() is then `name` inside it, not yet created.
  Result<void> open(std::string_view name);
  const std::filesystem::path& path() const { return path_; }

  // Runs `call` with the umask 077, so that what it creates (the archive, the bundle) is
  // readable by the user alone.
  static Result<process::ProcessResult> run_private(process::Invocation call);

 private:
  std::filesystem::path dir_;
  std::filesystem::path path_;
};

}  // namespace kestl::crypto
