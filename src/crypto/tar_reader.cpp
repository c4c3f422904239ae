#include "crypto/tar_reader.hpp"

#include <cstddef>
#include <optional>

namespace kestl::crypto {
namespace {

constexpr std::size_t k_block = 512;

// The NUL-terminated text in a header field.
std::string field_text(std::string_view header, std::size_t at, std::size_t size) {
  const std::string_view field = header.substr(at, size);
  return std::string(field.substr(0, field.find('\0')));
}

// A numeric field: octal digits (spaces and NULs around them), or GNU's base-256 form whose first
// byte has the high bit set.
std::optional<std::uint64_t> field_number(std::string_view header, std::size_t at,
                                          std::size_t size) {
  const std::string_view field = header.substr(at, size);
  std::uint64_t value = 0;
  if ((static_cast<unsigned char>(field[0]) & 0x80) != 0) {
    for (std::size_t i = 1; i < field.size(); ++i) {
      if (value >> 56 != 0) {
        return std::nullopt;
      }
      value = (value << 8) | static_cast<unsigned char>(field[i]);
    }
    return value;
  }
  bool digits = false;
  for (const char c : field) {
    if (c >= '0' && c <= '7') {
      if (value >> 60 != 0) {
        return std::nullopt;
      }
      value = value * 8 + static_cast<std::uint64_t>(c - '0');
      digits = true;
    } else if ((c == ' ' || c == '\0') && !digits) {
      continue;
    } else if (c == ' ' || c == '\0') {
      break;
    } else {
      return std::nullopt;
    }
  }
  return value;
}

bool checksum_matches(std::string_view header) {
  const std::optional<std::uint64_t> stored = field_number(header, 148, 8);
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < k_block; ++i) {
    sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
  }
  return stored && *stored == sum;
}

// The "path" record of a pax extended header ("LEN path=VALUE\n" records), if it has one.
std::optional<std::string> pax_path(std::string_view records) {
  std::optional<std::string> path;
  while (!records.empty()) {
    const std::size_t space = records.find(' ');
    std::size_t length = 0;
    for (std::size_t i = 0; i < space && space != std::string_view::npos; ++i) {
      length = length * 10 + static_cast<std::size_t>(records[i] - '0');
    }
    if (space == std::string_view::npos || length <= space + 1 || length > records.size()) {
      break;
    }
    const std::string_view record = records.substr(space + 1, length - space - 2);
    if (record.starts_with("path=")) {
      path = std::string(record.substr(5));
    }
    records.remove_prefix(length);
  }
  return path;
}

Error damaged(const std::string& what) {
  return Error("Damaged archive: " + what);
}

// The name of the member a header describes: the long name a header before it gave, else its name
// field, without trailing slashes.
std::string member_name(std::string_view header, const std::optional<std::string>& long_name) {
  std::string name = long_name ? *long_name : field_text(header, 0, 100);
  // POSIX ustar keeps the front of a long name in the prefix field; GNU's "ustar  " does not.
  if (header.substr(257, 6) == std::string_view("ustar\0", 6) && header[345] != '\0' &&
      name == field_text(header, 0, 100)) {
    name = field_text(header, 345, 155) + "/" + name;
  }
  while (name.size() > 1 && name.ends_with('/')) {
    name.pop_back();
  }
  return name;
}

// The member a header of type `type` describes; only a file keeps its data.
TarMember make_member(std::string_view header, char type, std::string name, std::string_view data) {
  const std::optional<std::uint64_t> mode = field_number(header, 100, 8);
  TarMember member{.name = std::move(name),
                   .type = TarMember::Type::other,
                   .mode = static_cast<unsigned>(mode.value_or(0600) & 07777),
                   .data = {}};
  if (type == '0' || type == '\0' || type == '7') {
    member.type = TarMember::Type::file;
    member.data = data;
  } else if (type == '5') {
    member.type = TarMember::Type::directory;
  }
  return member;
}

}  // namespace

Result<std::vector<TarMember>> read_tar(std::string_view bytes) {
  std::vector<TarMember> members;
  std::optional<std::string> long_name;
  std::size_t at = 0;
  while (at + k_block <= bytes.size()) {
    const std::string_view header = bytes.substr(at, k_block);
    if (header.find_first_not_of('\0') == std::string_view::npos) {
      break;  // the end-of-archive blocks
    }
    if (!checksum_matches(header)) {
      return damaged("header checksum mismatch at byte " + std::to_string(at));
    }
    const std::optional<std::uint64_t> size = field_number(header, 124, 12);
    const std::size_t data_at = at + k_block;
    if (!size || *size > bytes.size() - data_at) {
      return damaged("member data runs past the end at byte " + std::to_string(at));
    }
    const std::string_view data = bytes.substr(data_at, *size);
    at = data_at + (*size + k_block - 1) / k_block * k_block;
    const char type = header[156];
    if (type == 'L') {
      long_name = std::string(data.substr(0, data.find('\0')));
      continue;
    }
    if (type == 'x') {
      long_name = pax_path(data);
      continue;
    }
    if (type == 'K' || type == 'g') {
      continue;
    }
    std::string name = member_name(header, long_name);
    long_name.reset();
    members.push_back(make_member(header, type, std::move(name), data));
  }
  return members;
}

}  // namespace kestl::crypto
