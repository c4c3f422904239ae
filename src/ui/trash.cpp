#include "ui/trash.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "util/clock.hpp"
#include "util/env.hpp"
#include "util/fs.hpp"
#include "util/process.hpp"

namespace kestl::ui {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view k_info_suffix = ".trashinfo";
// Longest name a directory entry may have on Linux file systems.
constexpr std::size_t k_name_max = 255;
// Room kept for a collision counter such as ".1234567".
constexpr std::size_t k_counter_room = 8;

// `path` made absolute (lexically: no link is followed) without trailing separators. A path
// whose last component cannot be moved on its own ("", "/", "." or "..") is invalid.
Result<stdfs::path> item_path(const stdfs::path& path) {
  if (path.empty()) {
    return Error::from_errno(EINVAL);
  }
  KESTL_TRY_ASSIGN(stdfs::path item, fs::absolute_path(path));
  while (!item.has_filename() && item.has_relative_path()) {
    item = item.parent_path();
  }
  if (!item.has_filename() || item.filename() == "." || item.filename() == "..") {
    return Error::from_errno(EINVAL);
  }
  return item;
}

// The trash's own rules on where the home trash is: XDG_DATA_HOME counts only when it is an
// absolute path.
std::optional<stdfs::path> home_trash() {
  if (auto data_home = env::get("XDG_DATA_HOME");
      data_home && !data_home->empty() && stdfs::path(*data_home).is_absolute()) {
    return stdfs::path(*data_home) / "Trash";
  }
  if (auto home = env::home_dir()) {
    return *home / ".local/share/Trash";
  }
  return std::nullopt;
}

// Creates `dir` with mode 0700 unless something is already there.
Result<void> make_private_dir(const stdfs::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return Error::from_errno(errno);
  }
  return {};
}

Result<void> prepare_trash(const stdfs::path& trash) {
  KESTL_TRY(fs::create_directories(trash.parent_path()));
  KESTL_TRY(make_private_dir(trash));
  KESTL_TRY(make_private_dir(trash / "files"));
  return make_private_dir(trash / "info");
}

// Percent-encodes every byte except ASCII letters, digits, "-._~" and the separator "/", as
// URL paths are written; gio writes the same bytes.
std::string percent_encoded(std::string_view raw) {
  static constexpr std::string_view k_hex = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += k_hex[byte >> 4];
      encoded += k_hex[byte & 0x0F];
    }
  }
  return encoded;
}

// Local time without a zone, as the trash records it.
std::string deletion_date() {
  return clock::local_date_time();
}

// The item's name, shortened so that the record's name with a counter, and its temporary
// name, still fit in one directory entry; a cut never splits a UTF-8 sequence.
std::string base_name(const stdfs::path& item) {
  std::string name = item.filename().string();
  const std::size_t limit = k_name_max - k_info_suffix.size() - k_counter_room;
  if (name.size() > limit) {
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
      --cut;
    }
    name.resize(cut);
  }
  return name;
}

// Claims info/<name>.trashinfo by creating it exclusively and fills it in. Returns false
// when another item already holds the name.
Result<bool> claim_info(const stdfs::path& info, std::string_view record) {
  const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) {
      return false;
    }
    return Error::from_errno(errno);
  }
  ::close(fd);
  // The empty file holds the name; the record then replaces it whole, so no reader ever
  // sees half of one.
  if (Result<void> written = fs::write_atomic(info, record); !written) {
    ::unlink(info.c_str());
    return std::move(written).error();
  }
  return true;
}

// Moves `item` into the home trash under the first free name of `name`, `name.2`, `name.3`...
// The record is claimed first, so two processes never take the same name, and removed again
// when the move fails, so no record ever points at nothing.
Result<void> trash_by_hand(const stdfs::path& item) {
  const std::optional<stdfs::path> trash = home_trash();
  if (!trash) {
    return Error("Cannot find the home directory for the trash");
  }
  KESTL_TRY(with_context(prepare_trash(*trash), "Failed to create the trash " + trash->string()));
  const std::string record = "[Trash Info]\nPath=" + percent_encoded(item.string()) +
                             "\nDeletionDate=" + deletion_date() + "\n";
  const std::string base = base_name(item);
  for (unsigned counter = 1;; ++counter) {
    const std::string name = counter == 1 ? base : base + "." + std::to_string(counter);
    const stdfs::path info = *trash / "info" / (name + std::string(k_info_suffix));
    KESTL_TRY_ASSIGN(const bool claimed,
                     with_context(claim_info(info, record), "Failed to write " + info.string()));
    if (!claimed) {
      continue;
    }
    Result<bool> moved = fs::rename_no_replace(item, *trash / "files" / name);
    if (!moved || !*moved) {
      ::unlink(info.c_str());
    }
    KESTL_TRY_ASSIGN(const bool done, std::move(moved));
    if (done) {
      return {};
    }
  }
}

}  // namespace

Result<void> move_to_trash(const std::filesystem::path& path) {
  KESTL_TRY_ASSIGN(
      const stdfs::path item,
      with_context(item_path(path), "Failed to move " + path.string() + " to the trash"));
  // gio does not take "--" as a plain end of options: it keeps it as a file name when the next
  // argument starts with '-'. An absolute path can never look like an option or a URI.
  const Result<process::ProcessResult> gio = process::run({.argv = {"gio", "trash", item.string()},
                                                           .input = process::Stdio::inherit,
                                                           .output = process::Stdio::null,
                                                           .errors = process::Stdio::null});
  if (gio && gio->ok()) {
    return {};
  }
  return with_context(trash_by_hand(item), "Failed to move " + item.string() + " to the trash");
}

}  // namespace kestl::ui
