/*
 * Loads and saves the repository's named groups of HOME paths as one JSON document under the
 * control directory. load_groups reads the text, checks it against the nested shapes from
 * groups_shape while parsing, and then runs each member through normalize_member into a set, so
 * different spellings of one path collapse into one member. save_groups walks the sorted map into
 * a JSON value, renders it and writes it atomically; the two share only groups_file for the
 * location.
 */
#include "repo/group_store.hpp"

#include <filesystem>
#include <utility>
#include <vector>

#include "repo/json_document.hpp"
#include "repo/paths.hpp"
#include "repo/user_path.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::repo {
namespace {

namespace stdfs = std::filesystem;
using json::Kind;

constexpr const char* k_read_context = "Failed to read groups file";
constexpr const char* k_parse_context = "Failed to parse groups file";

// keys.back() is the innermost name on the way to the value; a member's place reuses it, so an
// error in an element names its group, as in "a member of group `dev`".
std::string group_place(const std::vector<std::string>& keys) {
  return "group `" + keys.back() + "`";
}

// What groups.json may hold: {"groups": {name: [member, …]}}.
const json::Shape& groups_shape() {
  static const json::Shape member{
      .kinds = {Kind::string},
      .expected = "a string",
      .place = [](const auto& keys) { return "a member of " + group_place(keys); },
  };
  static const json::Shape group{
      .kinds = {Kind::array},
      .expected = "an array of strings",
      .place = group_place,
      .every_element = &member,
  };
  static const json::Shape map{
      .kinds = {Kind::object},
      .expected = "an object",
      .place = [](const auto&) { return "`groups`"; },
      .every_member = &group,
  };
  static const json::Shape document{
      .kinds = {Kind::object},
      .expected = "an object",
      .place = [](const auto&) { return "the document"; },
      .members = {{"groups", &map}},
  };
  return document;
}

stdfs::path groups_file(const stdfs::path& root) {
  return json::control_file(root, "groups.json");
}

}  // namespace

std::string normalize_member(const Repo& repo, std::string_view text) {
  const stdfs::path path =
      is_anchored(text) ? resolve_user_path(text, repo.home) : normalize_path(std::string(text));
  stdfs::path member;
  // Relative texts and absolute ones under the root go through split_repository_path, which drops
  // the root and storage prefix; any other absolute path becomes HOME-relative when home_relative
  // gives a value and otherwise stays absolute, so it still reads as outside HOME.
  if (path.is_relative() || is_inside_home(path, repo.root)) {
    member = split_repository_path(repo.root, path);
  } else {
    member = home_relative(path, repo.home).value_or(path);
  }
  return text::to_utf8_lossy(member.native());
}

bool member_inside_home(std::string_view member) {
  const stdfs::path path{std::string(member)};
  if (path.empty() || !path.is_relative()) {
    return false;
  }
  // Compares whole components, so "a..b" passes while "x/../y" fails; "/" and other absolute paths
  // were already rejected above.
  for (const stdfs::path& part : path) {
    if (part == "..") {
      return false;
    }
  }
  return true;
}

Result<Groups> load_groups(const Repo& repo) {
  KESTL_TRY_ASSIGN(const auto text, json::read_document(groups_file(repo.root), k_read_context));
  Groups groups;
  if (!text) {
    return groups;
  }
  KESTL_TRY_ASSIGN(const json::Value document,
                   with_context(json::parse(*text, groups_shape()), k_parse_context));
  if (const json::Value* map = document.member("groups")) {
    for (const auto& [name, members] : map->members) {
      // operator[] creates the entry before any member is added, so a group whose array is empty
      // is still kept.
      GroupMembers& group = groups.groups[name];
      for (const json::Value& member : members.elements) {
        group.insert(normalize_member(repo, member.text));
      }
    }
  }
  return groups;
}

Result<void> save_groups(const Repo& repo, const Groups& groups) {
  const stdfs::path path = groups_file(repo.root);
  // The directory is created before serialising, so a failed render can leave the control
  // directory behind but never a groups file.
  KESTL_TRY(with_context(fs::create_directories(path.parent_path()),
                         "Failed to create groups directory"));
  std::vector<json::Member> map;
  for (const auto& [name, members] : groups.groups) {
    std::vector<json::Value> elements;
    for (const std::string& member : members) {
      elements.push_back(json::Value::string(member));
    }
    map.push_back({name, json::Value::array(std::move(elements))});
  }
  KESTL_TRY_ASSIGN(
      const std::string bytes,
      with_context(
          json::render(json::Value::object({{"groups", json::Value::object(std::move(map))}})),
          "Failed to serialize groups"));
  return with_context(fs::write_atomic(path, bytes), "Failed to write groups file");
}

}  // namespace kestl::repo
