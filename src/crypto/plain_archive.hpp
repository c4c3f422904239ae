#pragma once

#include <filesystem>
#include <string_view>

#include "util/process.hpp"
#include "util/result.hpp"

// The one place the secrets exist unencrypted while they are encrypted or decrypted: kept out of
// the repository and removed however the run ends.
namespace kestl::crypto {

// The plain tar archives of the secrets while they exist: in a private directory outside the
// repository (so that no automatic commit can ever pick them up), made by mkdtemp under
// $XDG_RUNTIME_DIR when that is set and usable, else under the system temporary directory, with
// mode 0700 and a name that carries this process's ID. The directory and the archives in it go
// when this object does, and also when SIGINT, SIGTERM or SIGHUP arrives meanwhile (the signal
// then ends the process as it would have). What a killed run left (its process gone) is removed
// when the next one opens. One exists at a time.
class PlainArchive {
 public:
  // The archive names used inside the directory.
  static constexpr std::string_view k_decrypted = "decrypt.tar";
  static constexpr std::string_view k_to_encrypt = "encrypt.tar";

  PlainArchive() = default;
  ~PlainArchive();
  PlainArchive(const PlainArchive&) = delete;
  PlainArchive& operator=(const PlainArchive&) = delete;

  // Removes the leftovers of killed runs, then makes the private directory.
  Result<void> open();
  // The path of the archive `name` (one of the names above) inside the directory.
  std::filesystem::path file(std::string_view name) const { return dir_ / name; }

  // Runs `call` with the umask 077, so that what it creates (the archive, the bundle) is
  // readable by the user alone.
  static Result<process::ProcessResult> run_private(process::Invocation call);

 private:
  std::filesystem::path dir_;
};

}  // namespace kestl::crypto
