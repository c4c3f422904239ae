#include "repo/profile_store.hpp"

#include <cstddef>
#include <utility>
#include <vector>

#include "repo/json_document.hpp"
#include "repo/scan.hpp"
#include "repo/storage.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::repo {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* k_read_context = "Failed to read profiles file";
constexpr const char* k_parse_context = "Failed to parse profiles file";

using json::Kind;

// What profiles.json may hold: {"active": …, "profiles": {name: {"description": …}}}, or the
// older array form [active, profiles].
const json::Shape& profiles_shape() {
  static const json::Shape description{
      .kinds = {Kind::string, Kind::null},
      .expected = "a string or null",
      .place =
          [](const auto& keys) {
            return "the description of profile `" + keys[keys.size() - 2] + "`";
          },
  };
  static const json::Shape profile{
      .kinds = {Kind::object},
      .expected = "an object",
      .place = [](const auto& keys) { return "profile `" + keys.back() + "`"; },
      .members = {{"description", &description}},
  };
  static const json::Shape map{
      .kinds = {Kind::object},
      .expected = "an object",
      .place = [](const auto&) { return "`profiles`"; },
      .every_member = &profile,
  };
  static const json::Shape active{
      .kinds = {Kind::string, Kind::null},
      .expected = "a string or null",
      .place = [](const auto&) { return "`active`"; },
  };
  static const json::Shape document{
      .kinds = {Kind::object, Kind::array},
      .expected = "an object or an array of two elements",
      .place = [](const auto&) { return "the document"; },
      .members = {{"active", &active}, {"profiles", &map}},
      .elements = {&active, &map},
      .elements_expected = "an array of two elements",
  };
  return document;
}

std::optional<std::string> optional_text(const json::Value* value) {
  if (value == nullptr || value->kind != Kind::string) {
    return std::nullopt;
  }
  return value->text;
}

json::Value text_or_null(const std::optional<std::string>& text) {
  return text ? json::Value::string(*text) : json::Value::null();
}

Result<std::string> render_profiles(const Profiles& profiles) {
  std::vector<json::Member> map;
  for (const auto& [name, def] : profiles.profiles) {
    map.push_back({name, json::Value::object({{"description", text_or_null(def.description)}})});
  }
  return with_context(json::render(json::Value::object({
                          {"active", text_or_null(profiles.active)},
                          {"profiles", json::Value::object(std::move(map))},
                      })),
                      "Failed to serialize profiles");
}

stdfs::path profiles_file(const stdfs::path& root) {
  return json::control_file(root, "profiles.json");
}

// Code points with the Unicode White_Space property.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Whether non-empty, well-formed UTF-8 starts or ends with Unicode whitespace.
bool has_surrounding_space(std::string_view text) {
  std::size_t last_start = text.size() - 1;
  while (last_start > 0 && (static_cast<unsigned char>(text[last_start]) & 0xC0) == 0x80) {
    --last_start;
  }
  return is_unicode_space(text::decode_utf8(text, 0)->value) ||
         is_unicode_space(text::decode_utf8(text, last_start)->value);
}

// Each name chooses a directory that commands walk and change, so it must be a profile name, one
// name below profiles/. An empty active name reads as none, as the readers take it.
Result<void> check_names(const Profiles& profiles, const stdfs::path& file) {
  const std::string where = " in " + text::display_path(file) + " is not a valid profile name";
  if (profiles.active && !profiles.active->empty()) {
    KESTL_TRY(with_context(validate_profile_name(*profiles.active), "`active`" + where));
  }
  for (const auto& entry : profiles.profiles) {
    KESTL_TRY(with_context(validate_profile_name(entry.first),
                           "Profile `" + text::display_path(entry.first) + "`" + where));
  }
  return {};
}

// Whether git refuses to track a path with this component: ".git" in any letter case, or its
// short name "git~1", followed by nothing but dots and spaces or by ":" and anything (the names
// Windows file systems read as ".git", which git refuses everywhere by default).
bool git_refuses(std::string_view name) {
  std::string_view rest;
  if (text::to_upper_ascii(name.substr(0, 4)) == ".GIT") {
    rest = name.substr(4);
  } else if (text::to_upper_ascii(name.substr(0, 5)) == "GIT~1") {
    rest = name.substr(5);
  } else {
    return false;
  }
  const std::size_t end = rest.find_first_not_of(". ");
  return end == std::string_view::npos || rest[end] == ':';
}

}  // namespace

// Kinds were checked while parsing; what is absent or null stays empty.
Result<Profiles> parse_profiles(std::string_view text) {
  KESTL_TRY_ASSIGN(const json::Value document,
                   with_context(json::parse(text, profiles_shape()), k_parse_context));
  const bool array_form = document.kind == Kind::array;
  const json::Value* active = array_form ? &document.elements[0] : document.member("active");
  const json::Value* map = array_form ? &document.elements[1] : document.member("profiles");
  Profiles profiles{optional_text(active), {}};
  if (map != nullptr) {
    for (const auto& [name, def] : map->members) {
      profiles.profiles.emplace(name, ProfileDef{optional_text(def.member("description"))});
    }
  }
  return profiles;
}

Result<Profiles> load_profiles(const stdfs::path& root) {
  const stdfs::path file = profiles_file(root);
  KESTL_TRY_ASSIGN(const auto text, json::read_document(file, k_read_context));
  if (!text) {
    return Profiles{};
  }
  KESTL_TRY_ASSIGN(Profiles profiles, parse_profiles(*text));
  KESTL_TRY(with_context(check_names(profiles, file), k_parse_context));
  return profiles;
}

Result<void> save_profiles(const stdfs::path& root, const Profiles& profiles) {
  const stdfs::path path = profiles_file(root);
  KESTL_TRY(fs::create_directories(path.parent_path()));
  KESTL_TRY_ASSIGN(const std::string bytes, render_profiles(profiles));
  return with_context(fs::write_atomic(path, bytes), "Failed to write profiles file");
}

Result<void> require_profile(const Profiles& profiles, std::string_view name) {
  if (!profiles.profiles.contains(std::string(name))) {
    std::vector<std::string> names;
    for (const auto& entry : profiles.profiles) {
      names.push_back(entry.first);
    }
    return Error("Profile '" + std::string(name) + "' not found." +
                 text::tip_line("profile", name, names));
  }
  return {};
}

Result<void> validate_profile_name(std::string_view name) {
  // The no-profile spellings are checked as the shared storage's name, which passes.
  const std::string checked = Storage::parse(name).name();
  // Anything else would not round-trip through profiles.json or name one directory. A '/' is
  // refused even at the end: "work/" would be a second name for the storage of "work".
  const bool valid = !checked.empty() && text::is_valid_utf8(checked) &&
                     !has_surrounding_space(checked) && checked != "." && checked != ".." &&
                     checked.find('/') == std::string::npos;
  if (valid) {
    return {};
  }
  return Error("Invalid profile name '" + std::string(name) +
               "'. Use a single name without path separators.");
}

Result<void> check_new_profile_name(std::string_view name) {
  KESTL_TRY(validate_profile_name(name));
  if (!Storage::parse(name).is_profile()) {
    return Error("'" + std::string(name) +
                 "' is a reserved name and cannot be used for a profile.");
  }
  return {};
}

Result<void> check_created_profile_name(std::string_view name) {
  KESTL_TRY(check_new_profile_name(name));
  if (is_passed_over(name) || git_refuses(name)) {
    return Error("'" + std::string(name) +
                 "' cannot be used for a profile: kestl or git would never see the files stored "
                 "in it.");
  }
  return {};
}

}  // namespace kestl::repo
