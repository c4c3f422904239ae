/*
 * Keeps per-repository SecretsRecords in one JSON state file shaped as {"repositories": {root:
 * {salt, bundle, files}}}. load_record and save_record both start from read_state, which turns a
 * file that is unreadable or of the wrong shape into an empty set of records. record_of and
 * value_of convert between the JSON form and the struct, and new_salt supplies a salt for a new
 * record.
 */
#include "crypto/secrets_record.hpp"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>
#include <vector>

#include "repo/json_document.hpp"
#include "util/env.hpp"
#include "util/fs.hpp"
#include "util/sha256.hpp"

namespace kestl::crypto {
namespace {

namespace stdfs = std::filesystem;
namespace json = repo::json;

std::string text_of(const json::Value* value) {
  // A missing member and a member that is not a string both read as the empty text.
  return value != nullptr && value->kind == json::Kind::string ? value->text : std::string();
}

std::optional<SecretsRecord> record_of(const json::Value& value) {
  if (value.kind != json::Kind::object) {
    return std::nullopt;
  }
  SecretsRecord record{.salt = text_of(value.member("salt")),
                       .bundle = text_of(value.member("bundle")),
                       .files = {}};
  if (const json::Value* files = value.member("files");
      files != nullptr && files->kind == json::Kind::object) {
    for (const json::Member& file : files->members) {
      // A digest that is not a string is skipped rather than failing the whole record.
      if (file.value.kind == json::Kind::string) {
        record.files[file.name] = file.value.text;
      }
    }
  }
  // An empty salt or bundle makes the whole record count as absent.
  if (record.salt.empty() || record.bundle.empty()) {
    return std::nullopt;
  }
  return record;
}

json::Value value_of(const SecretsRecord& record) {
  std::vector<json::Member> files;
  // std::map iteration writes the entries in key order.
  for (const auto& [entry, digest] : record.files) {
    files.push_back({entry, json::Value::string(digest)});
  }
  return json::Value::object({{"salt", json::Value::string(record.salt)},
                              {"bundle", json::Value::string(record.bundle)},
                              {"files", json::Value::object(std::move(files))}});
}

// The repositories' records in the state file; an empty object when there is none to read.
json::Value read_state(const stdfs::path& state) {
  const Result<std::string> text = fs::read_file(state);
  Result<json::Value> parsed = text ? json::parse(*text) : Result<json::Value>(text.error());
  if (parsed && parsed->kind == json::Kind::object) {
    if (const json::Value* repositories = parsed->member("repositories");
        repositories != nullptr && repositories->kind == json::Kind::object) {
      return *repositories;
    }
  }
  return json::Value::object({});
}

}  // namespace

stdfs::path secrets_state_path(const stdfs::path& home) {
  const std::optional<std::string> state = env::get("XDG_STATE_HOME");
  const stdfs::path dir =
      state && stdfs::path(*state).is_absolute() ? stdfs::path(*state) : home / ".local/state";
  return dir / "kestl" / "secrets.json";
}

std::optional<SecretsRecord> load_record(const stdfs::path& state, const stdfs::path& root) {
  const json::Value repositories = read_state(state);
  // Records are keyed by root.string() exactly as passed, so two spellings of one path are two
  // separate records.
  const json::Value* record = repositories.member(root.string());
  return record != nullptr ? record_of(*record) : std::nullopt;
}

Result<void> save_record(const stdfs::path& state, const stdfs::path& root,
                         const SecretsRecord& record) {
  json::Value repositories = read_state(state);
  // Removing before appending leaves one record per root, which now comes last among the members.
  std::erase_if(repositories.members,
                [&](const json::Member& member) { return member.name == root.string(); });
  repositories.members.push_back({root.string(), value_of(record)});
  KESTL_TRY_ASSIGN(const std::string text,
                   json::render(json::Value::object({{"repositories", repositories}})));
  // Makes the state directory first, so that the first save also works where none exists yet.
  KESTL_TRY(fs::create_directories(state.parent_path()));
  return fs::write_private(state, text + "\n", 0600);
}

Result<std::string> new_salt() {
  std::array<unsigned char, 16> random{};
  // Anything short of all 16 bytes is treated as a failure.
  if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
    return Error::from_errno(errno);
  }
  // The 16 random bytes are hashed and the first 32 hex digits kept, which is 128 bits of salt.
  return sha256::hex_digest(
             std::string_view(reinterpret_cast<const char*>(random.data()), random.size()))
      .substr(0, 32);
}

}  // namespace kestl::crypto
