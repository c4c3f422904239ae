#include "repo/profile_store.hpp"

#include <cstddef>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::repo {
namespace {

namespace stdfs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr const char* k_read_context = "Failed to read profiles file";
constexpr const char* k_parse_context = "Failed to parse profiles file";

// Walks the text for the parser and remembers the last byte it handed out, so that problems
// the parser callback finds (duplicate members, wrong types) can be placed in the text.
struct TrackingIterator {
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* at;
  const char** last_read;

  reference operator*() const {
    *last_read = at;
    return *at;
  }
  TrackingIterator& operator++() {
    ++at;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator before = *this;
    ++at;
    return before;
  }
  bool operator==(const TrackingIterator& other) const { return at == other.at; }
};

// What the value at a place of the document must be.
enum class Slot { document, active, profile_map, profile, description, ignored };

// Checks, while nlohmann parses, what its parser accepts but the store must refuse: a member
// named twice in one object and values of the wrong type. It keeps only the first problem, with
// the line and column where the parser was, and never throws: parsing simply runs on.
class DocumentChecker {
 public:
  DocumentChecker(std::string_view text, const char* const& last_read)
      : text_(text), last_read_(last_read) {}

  void on_event(Json::parse_event_t event, const Json& parsed) {
    using Event = Json::parse_event_t;
    switch (event) {
      case Event::key:
        on_key(parsed.get_ref<const std::string&>());
        break;
      case Event::object_start:
      case Event::array_start: {
        const bool is_object = event == Event::object_start;
        const Slot slot = next_slot();
        check(slot, is_object ? Json::value_t::object : Json::value_t::array, parsed);
        frames_.push_back(Frame{slot, is_object, slot == Slot::profile ? current_key() : ""});
        break;
      }
      case Event::value:
        check(next_slot(), parsed.type(), parsed);
        break;
      case Event::array_end:
        if (frames_.back().slot == Slot::document && frames_.back().elements != 2) {
          fail("invalid length " + std::to_string(frames_.back().elements) +
               ", expected an array of two elements");
        }
        frames_.pop_back();
        break;
      case Event::object_end:
        frames_.pop_back();
        break;
    }
  }

  const std::optional<std::string>& first_problem() const { return problem_; }

 private:
  struct Frame {
    Slot slot;
    bool is_object;
    std::string profile;  // the profile's name, for a profile's own object
    std::set<std::string> keys{};
    std::string key{};  // the member whose value comes next
    Slot member_slot = Slot::ignored;
    std::size_t elements = 0;
  };

  static Slot slot_of_member(Slot container, const std::string& key) {
    switch (container) {
      case Slot::document:
        return key == "active"     ? Slot::active
               : key == "profiles" ? Slot::profile_map
                                   : Slot::ignored;
      case Slot::profile_map:
        return Slot::profile;
      case Slot::profile:
        return key == "description" ? Slot::description : Slot::ignored;
      default:
        return Slot::ignored;
    }
  }

  void on_key(const std::string& key) {
    Frame& frame = frames_.back();
    if (!frame.keys.insert(key).second) {
      fail("duplicate field `" + key + "`");
    }
    frame.key = key;
    frame.member_slot = slot_of_member(frame.slot, key);
  }

  // The slot of the value that starts now; counts it when it is an array element.
  Slot next_slot() {
    if (frames_.empty()) {
      return Slot::document;
    }
    Frame& frame = frames_.back();
    if (frame.is_object) {
      return frame.member_slot;
    }
    const std::size_t index = frame.elements++;
    if (frame.slot != Slot::document) {
      return Slot::ignored;
    }
    // The older array form of the document: [active, profiles].
    return index == 0 ? Slot::active : index == 1 ? Slot::profile_map : Slot::ignored;
  }

  const std::string& current_key() const { return frames_.back().key; }

  void check(Slot slot, Json::value_t type, const Json& parsed) {
    const bool text_or_null = type == Json::value_t::string || type == Json::value_t::null;
    const bool object = type == Json::value_t::object;
    std::string_view expected;
    std::string place;
    switch (slot) {
      case Slot::document:
        if (object || type == Json::value_t::array) {
          return;
        }
        expected = "an object or an array of two elements";
        place = "the document";
        break;
      case Slot::active:
        if (text_or_null) {
          return;
        }
        expected = "a string or null";
        place = "`active`";
        break;
      case Slot::profile_map:
        if (object) {
          return;
        }
        expected = "an object";
        place = "`profiles`";
        break;
      case Slot::profile:
        if (object) {
          return;
        }
        expected = "an object";
        place = "profile `" + current_key() + "`";
        break;
      case Slot::description:
        if (text_or_null) {
          return;
        }
        expected = "a string or null";
        place = "the description of profile `" + frames_.back().profile + "`";
        break;
      case Slot::ignored:
        return;
    }
    fail(type_problem(type, parsed, expected, place), parsed.is_number());
  }

  // `parsed` holds the value itself only for scalars; containers are named by their type.
  static std::string type_problem(Json::value_t type, const Json& parsed, std::string_view expected,
                                  std::string_view place) {
    std::string found;
    switch (type) {
      case Json::value_t::object:
        found = "object";
        break;
      case Json::value_t::array:
        found = "array";
        break;
      case Json::value_t::null:
        found = "null";
        break;
      case Json::value_t::string:
        found = "string " + parsed.dump();
        break;
      case Json::value_t::boolean:
        found = "boolean `" + parsed.dump() + "`";
        break;
      default:
        found = "number `" + parsed.dump() + "`";
        break;
    }
    return "invalid type: " + found + ", expected " + std::string(expected) + " for " +
           std::string(place);
  }

  void fail(std::string problem, bool after_number = false) {
    if (!problem_) {
      problem_ = std::move(problem) + " at " + position(after_number);
    }
  }

  // Line and column of the last byte read, which is where the value or key just parsed ends,
  // except after a number: the lexer has then read one byte beyond it (unless the text ended).
  std::string position(bool after_number) const {
    const char* end = last_read_;
    if (after_number && end != text_.data() &&
        std::string_view("0123456789").find(*end) == std::string_view::npos) {
      --end;
    }
    std::size_t line = 1;
    std::size_t column = 0;
    for (const char* at = text_.data(); at <= end && at < text_.data() + text_.size(); ++at) {
      if (*at == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
  }

  std::string_view text_;
  const char* const& last_read_;
  std::vector<Frame> frames_;
  std::optional<std::string> problem_;
};

// nlohmann's messages start with "[json.exception.<kind>.<id>] ", which says nothing to users.
std::string without_exception_id(std::string_view what) {
  if (what.starts_with('[')) {
    if (const std::size_t end = what.find("] "); end != std::string_view::npos) {
      what.remove_prefix(end + 2);
    }
  }
  return std::string(what);
}

Result<Json> parse_document(std::string_view text) {
  const char* last_read = text.data();
  DocumentChecker checker(text, last_read);
  const Json::parser_callback_t callback = [&checker](int, Json::parse_event_t event,
                                                      Json& parsed) {
    checker.on_event(event, parsed);
    return true;
  };
  Json document;
  std::optional<std::string> parser_problem;
  try {
    document = Json::parse(TrackingIterator{text.data(), &last_read},
                           TrackingIterator{text.data() + text.size(), &last_read}, callback);
  } catch (const Json::exception& e) {
    parser_problem = without_exception_id(e.what());
  }
  // The checker's problem lies before the point where the parser gave up.
  if (const auto& problem = checker.first_problem()) {
    return Error(*problem).wrap(k_parse_context);
  }
  if (parser_problem) {
    return Error(*parser_problem).wrap(k_parse_context);
  }
  return document;
}

std::optional<std::string> optional_text(const Json* value) {
  if (value == nullptr || !value->is_string()) {
    return std::nullopt;
  }
  return value->get<std::string>();
}

const Json* member(const Json& object, const char* name) {
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

// Types were checked while parsing; what is absent or null stays empty.
Result<Profiles> parse_profiles(std::string_view text) {
  KESTL_TRY_ASSIGN(const Json document, parse_document(text));
  const bool array_form = document.is_array();
  const Json* active = array_form ? &document[0] : member(document, "active");
  const Json* map = array_form ? &document[1] : member(document, "profiles");
  Profiles profiles{optional_text(active), {}};
  if (map != nullptr) {
    for (auto entry = map->begin(); entry != map->end(); ++entry) {
      profiles.profiles.emplace(entry.key(),
                                ProfileDef{optional_text(member(entry.value(), "description"))});
    }
  }
  return profiles;
}

Json text_or_null(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

Result<std::string> render_profiles(const Profiles& profiles) {
  Json map = Json::object();
  for (const auto& [name, def] : profiles.profiles) {
    Json entry = Json::object();
    entry["description"] = text_or_null(def.description);
    map[name] = std::move(entry);
  }
  Json document = Json::object();
  document["active"] = text_or_null(profiles.active);
  document["profiles"] = std::move(map);
  try {
    return document.dump(2);
  } catch (const Json::exception& e) {
    // dump refuses texts that are not UTF-8.
    return Error(without_exception_id(e.what())).wrap("Failed to serialize profiles");
  }
}

stdfs::path profiles_file(const stdfs::path& root) {
  const stdfs::path control = root / ".kestl";
  // Readers create the control directory too. A failure here is left for the read or write
  // of the file to report.
  static_cast<void>(fs::create_directories(control));
  return control / "profiles.json";
}

// Code points with the Unicode White_Space property.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point of one well-formed UTF-8 sequence.
char32_t decode(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence.front());
  if (sequence.size() == 1) {
    return lead;
  }
  char32_t code = lead & (0xFFu >> (sequence.size() + 1));
  for (const char byte : sequence.substr(1)) {
    code = (code << 6) | (static_cast<unsigned char>(byte) & 0x3Fu);
  }
  return code;
}

// Whether non-empty, well-formed UTF-8 starts or ends with Unicode whitespace.
bool has_surrounding_space(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  const std::size_t first_size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  std::size_t last_start = text.size() - 1;
  while (last_start > 0 && (static_cast<unsigned char>(text[last_start]) & 0xC0) == 0x80) {
    --last_start;
  }
  return is_unicode_space(decode(text.substr(0, first_size))) ||
         is_unicode_space(decode(text.substr(last_start)));
}

}  // namespace

Result<Profiles> load_profiles(const stdfs::path& root) {
  const stdfs::path path = profiles_file(root);
  if (!fs::exists(path)) {
    return Profiles{};
  }
  KESTL_TRY_ASSIGN(const std::string text, with_context(fs::read_file(path), k_read_context));
  if (!text::is_valid_utf8(text)) {
    return Error("stream did not contain valid UTF-8").wrap(k_read_context);
  }
  return parse_profiles(text);
}

Result<void> save_profiles(const stdfs::path& root, const Profiles& profiles) {
  const stdfs::path path = profiles_file(root);
  KESTL_TRY(fs::create_directories(path.parent_path()));
  KESTL_TRY_ASSIGN(const std::string bytes, render_profiles(profiles));
  return with_context(fs::write_atomic(path, bytes), "Failed to write profiles file");
}

Result<void> validate_profile_name(std::string_view name) {
  // The no-profile spellings are checked as "common", which passes.
  const std::string checked = storage_name(name);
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
  for (const char* reserved : {"common", "default", "no profile", "no-profile", "no_profile"}) {
    if (name == reserved) {
      return Error("'" + std::string(name) +
                   "' is a reserved name and cannot be used for a profile.");
    }
  }
  return {};
}

std::string profile_display_path(std::string_view name, const stdfs::path& rel) {
  const std::string storage = storage_name(name);
  if (storage == "default") {
    return rel.string();
  }
  if (storage == "common") {
    return "no-profile/" + rel.string();
  }
  return "profiles/" + storage + "/" + rel.string();
}

}  // namespace kestl::repo
