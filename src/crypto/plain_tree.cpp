/*
 * Turns secrets into flat lists of PlainFile and back. collect_entry walks HOME depth first, with
 * names sorted so that a directory precedes its contents, and entry_in picks one entry's members
 * out of an archive that has been read. tree_digest hashes either list the same way so that the
 * two can be compared, and write_tar serializes a list into a ustar archive.
 */
#include "crypto/plain_tree.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "repo/encrypted_items.hpp"
#include "repo/paths.hpp"
#include "util/fs.hpp"
#include "util/sha256.hpp"

namespace kestl::crypto {
namespace {

namespace stdfs = std::filesystem;

// Only a loop of links nests directories this deep.
constexpr int k_max_depth = 64;
// Tar's block size; every header and every data area is padded to a multiple of it.
constexpr std::size_t k_block = 512;
// Size of the header's name field; a longer name needs a GNU long-name record first.
constexpr std::size_t k_name_size = 100;

// The places a followed link may lead to, with their links resolved.
struct Inside {
  stdfs::path home;
  stdfs::path root;

  // Resolves `path` fully, so a link is judged by where its chain finally ends; a link that cannot
  // be resolved counts as outside.
  bool holds(const stdfs::path& path) const {
    const std::optional<stdfs::path> real = fs::canonical_path(path);
    return real && (repo::is_inside_home(*real, home) || repo::is_inside_home(*real, root));
  }
};

void collect(const stdfs::path& path, const std::string& rel, int depth, const Inside& inside,
             std::vector<PlainFile>& files) {
  // A link leading outside home and root is dropped with everything beneath it.
  if (fs::is_symlink(path) && !inside.holds(path)) {
    return;
  }
  const Result<fs::FileKind> kind = fs::resolved_kind_of(path);
  // The mode falls back to 0600 when the bits cannot be read, and a file that cannot be read is
  // left out.
  const unsigned mode = fs::permission_bits(path).value_or(0600);
  if (kind && *kind == fs::FileKind::regular) {
    if (Result<std::string> bytes = fs::read_file(path)) {
      files.push_back({.rel = rel, .directory = false, .mode = mode, .data = std::move(*bytes)});
    }
  } else if (kind && *kind == fs::FileKind::directory && depth < k_max_depth) {
    files.push_back({.rel = rel, .directory = true, .mode = mode, .data = {}});
    std::vector<std::string> names;
    if (const Result<std::vector<fs::DirEntry>> entries = fs::list_directory(path)) {
      for (const fs::DirEntry& entry : *entries) {
        names.push_back(entry.rel.string());
      }
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      collect(path / name, rel + "/" + name, depth + 1, inside, files);
    }
  }
}

// `value` as `size` - 1 octal digits and a NUL, into the header at `at`.
void put_octal(std::string& header, std::size_t at, std::size_t size, std::uint64_t value) {
  // Counts i down from size - 2 to 0, so size 8 with mode 0644 writes "0000644" and leaves the NUL
  // that the zero-filled header already holds; digits beyond the field are dropped.
  for (std::size_t i = size - 1; i-- > 0;) {
    header[at + i] = static_cast<char>('0' + (value & 7));
    value >>= 3;
  }
}

std::string header_for(std::string_view name, char type, unsigned mode, std::size_t size) {
  std::string header(k_block, '\0');
  header.replace(0, std::min(name.size(), k_name_size), name.substr(0, k_name_size));
  put_octal(header, 100, 8, mode);
  // Owner, group and modification time are zero, so the archive's bytes depend only on names,
  // types, modes and data.
  put_octal(header, 108, 8, 0);
  put_octal(header, 116, 8, 0);
  put_octal(header, 124, 12, size);
  put_octal(header, 136, 12, 0);
  header[156] = type;
  header.replace(257, 8,
                 std::string_view("ustar\0"
                                  "00",
                                  8));
  // The checksum is the byte sum with its own field counted as eight spaces; six octal digits are
  // then written, followed by spaces, where field_number stops.
  header.replace(148, 8, "        ");
  std::uint64_t sum = 0;
  for (const char c : header) {
    sum += static_cast<unsigned char>(c);
  }
  put_octal(header, 148, 7, sum);
  header[155] = ' ';
  return header;
}

void append_member(std::string& out, std::string_view name, char type, unsigned mode,
                   std::string_view data) {
  if (name.size() > k_name_size) {
    const std::string long_name = std::string(name) + '\0';
    append_member(out, "././@LongLink", 'L', 0, long_name);
  }
  out += header_for(name, type, mode, data.size());
  out += data;
  // Pads data to the next block: 700 bytes get 324 NULs, and 1024 bytes get none because of the
  // final modulo.
  out.append((k_block - data.size() % k_block) % k_block, '\0');
}

}  // namespace

std::optional<std::vector<PlainFile>> collect_entry(const stdfs::path& home,
                                                    const stdfs::path& root,
                                                    const std::string& entry) {
  // Each root falls back to the path as given when it cannot be resolved.
  const Inside inside{fs::canonical_path(home).value_or(home),
                      fs::canonical_path(root).value_or(root)};
  std::vector<PlainFile> files;
  collect(home / entry, entry, 0, inside, files);
  if (files.empty()) {
    return std::nullopt;
  }
  return files;
}

std::optional<std::vector<PlainFile>> entry_in(const std::vector<TarMember>& members,
                                               const std::string& entry) {
  std::vector<PlainFile> files;
  for (const TarMember& member : members) {
    // The '/' test keeps ".ssh" from claiming ".sshx"; starts_with makes the index valid, and a
    // name of equal length is caught by the first test.
    const bool belongs = member.name == entry ||
                         (member.name.starts_with(entry) && member.name[entry.size()] == '/');
    // A name that climbs out with ".." could only come from a bundle made to do harm.
    if (belongs && member.type != TarMember::Type::other && repo::check_entries({member.name})) {
      files.push_back({.rel = member.name,
                       .directory = member.type == TarMember::Type::directory,
                       .mode = member.mode,
                       .data = std::string(member.data)});
    }
  }
  if (files.empty()) {
    return std::nullopt;
  }
  return files;
}

std::string tree_digest(const std::vector<PlainFile>& files, std::string_view salt) {
  // The same files in the same order whichever way they were gathered.
  std::vector<const PlainFile*> sorted;
  for (const PlainFile& file : files) {
    sorted.push_back(&file);
  }
  std::sort(sorted.begin(), sorted.end(),
            [](const PlainFile* a, const PlainFile* b) { return a->rel < b->rel; });
  sha256::Hasher hasher;
  hasher.update(salt);
  for (const PlainFile* file_pointer : sorted) {
    const PlainFile& file = *file_pointer;
    // Length prefixes keep boundaries unambiguous, so "ab" and "c" cannot hash like "a" and "bc";
    // a directory adds only "d", a file "f", its size and a colon.
    hasher.update(std::to_string(file.rel.size()) + ":" + file.rel);
    hasher.update(file.directory ? "d" : "f" + std::to_string(file.data.size()) + ":");
    hasher.update(file.data);
  }
  return hasher.hex_digest();
}

std::string write_tar(const std::vector<PlainFile>& files) {
  std::string out;
  for (const PlainFile& file : files) {
    if (file.directory) {
      append_member(out, file.rel + "/", '5', file.mode, {});
    } else {
      append_member(out, file.rel, '0', file.mode, file.data);
    }
  }
  // Two zero blocks end the archive; read_tar stops at the first of them.
  out.append(2 * k_block, '\0');
  return out;
}

}  // namespace kestl::crypto
