#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/tar_reader.hpp"
#include "util/result.hpp"

// The plain content of listed secrets as a list of files, whether read from HOME or from a
// decrypted bundle: compared by digest, written as the bundle's archive, placed into HOME.
namespace kestl::crypto {

struct PlainFile {
  std::string rel;  // relative to HOME
  bool directory = false;
  unsigned mode = 0600;  // the permission bits
  std::string data;      // a file's bytes
};

// What HOME holds at `entry`: the entry and, for a directory, everything below it in name
// order; nothing when nothing is there. A symbolic link is followed when it leads to a place
// inside `home` or the repository `root` (a secret kestl manages is a link into the repository),
// and left out otherwise, as are devices, FIFOs and sockets. Links that loop are not followed
// past 64 levels.
std::optional<std::vector<PlainFile>> collect_entry(const std::filesystem::path& home,
                                                    const std::filesystem::path& root,
                                                    const std::string& entry);

// The members of an archive that belong to `entry` (the entry itself and what lies below it), as
// plain files in name order; nothing when it holds none.
std::optional<std::vector<PlainFile>> entry_in(const std::vector<TarMember>& members,
                                               const std::string& entry);

// A digest of the names, kinds and bytes of `files` (modes left out), salted.
std::string tree_digest(const std::vector<PlainFile>& files, std::string_view salt);

// A tar archive of `files` (ustar, with GNU long-name records for names over 100 bytes) that tar
// and read_tar both read.
std::string write_tar(const std::vector<PlainFile>& files);

}  // namespace kestl::crypto
