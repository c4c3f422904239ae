#include "repo/json_document.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <iterator>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::repo::json {
namespace {

namespace stdfs = std::filesystem;
using Json = nlohmann::ordered_json;

// How deep arrays and objects may nest. Turning a document into a Value, and destroying that,
// recurses once per level, so deeper text could exhaust the stack; no real file comes near it.
constexpr int k_max_nesting = 512;

// A message of the JSON library without its "[json.exception.<kind>.<id>] " prefix, which says
// nothing to users.
std::string without_exception_id(std::string_view what) {
  if (what.starts_with('[')) {
    if (const std::size_t end = what.find("] "); end != std::string_view::npos) {
      what.remove_prefix(end + 2);
    }
  }
  return std::string(what);
}

// Walks the text for the parser and remembers the last byte it handed out, so that problems
// the parser callback finds (duplicate members, wrong kinds, deep nesting) can be placed.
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

// "line L, column C" of the byte at `end`, counting columns from 1.
std::string line_and_column(std::string_view text, const char* end) {
  std::size_t line = 1;
  std::size_t column = 0;
  for (const char* at = text.data(); at <= end && at < text.data() + text.size(); ++at) {
    if (*at == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Thrown from the parser callback to stop the parser at an array or object nested too deep.
struct TooDeep {
  std::string message;
};

// Parses `text`, handing every parse event to `on_event` when there is one. `last_read` follows
// the parser through the text. Fails with the library's message on a syntax error, and at the
// first array or object nested deeper than k_max_nesting with "nesting deeper than 512 levels at
// line L, column C".
Result<Json> parse_json(std::string_view text, const char*& last_read,
                        const std::function<void(Json::parse_event_t, const Json&)>& on_event) {
  const Json::parser_callback_t callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
    const bool opens =
        event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (opens && depth >= k_max_nesting) {
      throw TooDeep{"nesting deeper than " + std::to_string(k_max_nesting) + " levels at " +
                    line_and_column(text, last_read)};
    }
    if (on_event) {
      on_event(event, parsed);
    }
    return true;
  };
  try {
    return Json::parse(TrackingIterator{text.data(), &last_read},
                       TrackingIterator{text.data() + text.size(), &last_read}, callback);
  } catch (const Json::exception& e) {
    return Error(without_exception_id(e.what()));
  } catch (const TooDeep& e) {
    return Error(e.message);
  }
}

// How the JSON library's messages name a kind.
std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return "boolean";
    case Kind::number:
      return "number";
    case Kind::string:
      return "string";
    case Kind::array:
      return "array";
    case Kind::object:
      return "object";
  }
  return "";
}

Kind kind_of(Json::value_t type) {
  switch (type) {
    case Json::value_t::null:
      return Kind::null;
    case Json::value_t::boolean:
      return Kind::boolean;
    case Json::value_t::string:
      return Kind::string;
    case Json::value_t::array:
      return Kind::array;
    case Json::value_t::object:
      return Kind::object;
    default:
      return Kind::number;
  }
}

// Checks, while nlohmann parses, what its parser accepts but a store must refuse: a member named
// twice in one object, values of a kind their shape does not accept and arrays of the wrong
// length. It keeps only the first problem, with the line and column where the parser was, and
// never throws: parsing simply runs on.
class DocumentChecker {
 public:
  DocumentChecker(std::string_view text, const char* const& last_read, const Shape& shape)
      : text_(text), last_read_(last_read), document_(shape) {}

  void on_event(Json::parse_event_t event, const Json& parsed) {
    using Event = Json::parse_event_t;
    switch (event) {
      case Event::key:
        on_key(parsed.get_ref<const std::string&>());
        break;
      case Event::object_start:
      case Event::array_start: {
        const bool is_object = event == Event::object_start;
        const Shape* shape = next_shape();
        check(shape, is_object ? Kind::object : Kind::array, parsed);
        frames_.push_back(Frame{shape, is_object});
        break;
      }
      case Event::value:
        check(next_shape(), kind_of(parsed.type()), parsed);
        break;
      case Event::array_end:
        check_length(frames_.back());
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
    const Shape* shape;  // nullptr inside places no shape describes
    bool is_object;
    std::set<std::string> keys{};
    std::string key{};  // the member whose value comes next
    std::size_t elements = 0;
  };

  void on_key(const std::string& key) {
    Frame& frame = frames_.back();
    if (!frame.keys.insert(key).second) {
      fail("duplicate field `" + key + "`");
    }
    frame.key = key;
  }

  // The shape of the value that starts now; counts it when it is an array element.
  const Shape* next_shape() {
    if (frames_.empty()) {
      return &document_;
    }
    Frame& frame = frames_.back();
    const Shape* container = frame.shape;
    if (frame.is_object) {
      if (container == nullptr) {
        return nullptr;
      }
      const auto known = container->members.find(frame.key);
      return known != container->members.end() ? known->second : container->every_member;
    }
    const std::size_t index = frame.elements++;
    if (container == nullptr) {
      return nullptr;
    }
    if (!container->elements.empty()) {
      return index < container->elements.size() ? container->elements[index] : nullptr;
    }
    return container->every_element;
  }

  // The member names from the document down to the value that starts now.
  std::vector<std::string> keys() const {
    std::vector<std::string> keys;
    for (const Frame& frame : frames_) {
      if (frame.is_object) {
        keys.push_back(frame.key);
      }
    }
    return keys;
  }

  void check(const Shape* shape, Kind kind, const Json& parsed) {
    if (shape == nullptr ||
        std::find(shape->kinds.begin(), shape->kinds.end(), kind) != shape->kinds.end()) {
      return;
    }
    fail("invalid type: " + found(kind, parsed) + ", expected " + shape->expected + " for " +
             shape->place(keys()),
         kind == Kind::number);
  }

  void check_length(const Frame& array) {
    if (array.shape != nullptr && !array.shape->elements.empty() &&
        array.elements != array.shape->elements.size()) {
      fail("invalid length " + std::to_string(array.elements) + ", expected " +
           array.shape->elements_expected);
    }
  }

  // `parsed` holds the value itself only for scalars; containers are named by their kind.
  static std::string found(Kind kind, const Json& parsed) {
    switch (kind) {
      case Kind::object:
        return "object";
      case Kind::array:
        return "array";
      case Kind::null:
        return "null";
      case Kind::string:
        return "string " + parsed.dump();
      case Kind::boolean:
        return "boolean `" + parsed.dump() + "`";
      case Kind::number:
        break;
    }
    return "number `" + parsed.dump() + "`";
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
    return line_and_column(text_, end);
  }

  std::string_view text_;
  const char* const& last_read_;
  const Shape& document_;
  std::vector<Frame> frames_;
  std::optional<std::string> problem_;
};

Value from_json(const Json& json) {
  const Kind kind = kind_of(json.type());
  switch (kind) {
    case Kind::null:
      return Value::null();
    case Kind::string:
      return Value::string(json.get<std::string>());
    case Kind::array: {
      std::vector<Value> elements;
      for (const Json& element : json) {
        elements.push_back(from_json(element));
      }
      return Value::array(std::move(elements));
    }
    case Kind::object: {
      std::vector<Member> members;
      for (auto member = json.begin(); member != json.end(); ++member) {
        members.push_back(Member{member.key(), from_json(member.value())});
      }
      return Value::object(std::move(members));
    }
    case Kind::boolean:
    case Kind::number:
      break;
  }
  return Value{kind, json.dump(), {}, {}};
}

Json to_json(const Value& value) {
  switch (value.kind) {
    case Kind::null:
      return Json(nullptr);
    case Kind::string:
      return Json(value.text);
    case Kind::array: {
      Json array = Json::array();
      for (const Value& element : value.elements) {
        array.push_back(to_json(element));
      }
      return array;
    }
    case Kind::object: {
      Json object = Json::object();
      for (const auto& [name, member] : value.members) {
        object[name] = to_json(member);
      }
      return object;
    }
    case Kind::boolean:
    case Kind::number:
      break;
  }
  return Json::parse(value.text);
}

}  // namespace

Value Value::null() {
  return Value{};
}

Value Value::boolean(bool value) {
  return Value{Kind::boolean, value ? "true" : "false", {}, {}};
}

Value Value::number(std::int64_t value) {
  return Value{Kind::number, std::to_string(value), {}, {}};
}

Value Value::string(std::string text) {
  return Value{Kind::string, std::move(text), {}, {}};
}

Value Value::array(std::vector<Value> elements) {
  return Value{Kind::array, {}, std::move(elements), {}};
}

Value Value::object(std::vector<Member> members) {
  return Value{Kind::object, {}, {}, std::move(members)};
}

const Value* Value::member(std::string_view name) const {
  const auto found = std::find_if(members.begin(), members.end(),
                                  [name](const Member& member) { return member.name == name; });
  return found == members.end() ? nullptr : &found->value;
}

std::optional<double> Value::as_number() const {
  double value = 0;
  if (kind != Kind::number ||
      std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) {
    return std::nullopt;
  }
  return value;
}

Result<Value> parse(std::string_view text) {
  const char* last_read = text.data();
  KESTL_TRY_ASSIGN(const Json document, parse_json(text, last_read, nullptr));
  return from_json(document);
}

Result<Value> parse(std::string_view text, const Shape& shape) {
  const char* last_read = text.data();
  DocumentChecker checker(text, last_read, shape);
  Result<Json> document =
      parse_json(text, last_read, [&checker](Json::parse_event_t event, const Json& parsed) {
        checker.on_event(event, parsed);
      });
  // The checker's problem lies before the point where the parser gave up.
  if (const auto& problem = checker.first_problem()) {
    return Error(*problem);
  }
  if (!document) {
    return std::move(document).error();
  }
  return from_json(*document);
}

Result<std::string> render(const Value& value) {
  try {
    return to_json(value).dump(2);
  } catch (const Json::exception& e) {
    // dump refuses texts that are not UTF-8.
    return Error(without_exception_id(e.what()));
  }
}

Result<std::vector<std::string>> strings_of(const Value& value) {
  if (value.kind != Kind::array) {
    return Error("type must be array, but is " + std::string(kind_name(value.kind)));
  }
  std::vector<std::string> texts;
  texts.reserve(value.elements.size());
  for (const Value& element : value.elements) {
    if (element.kind != Kind::string) {
      return Error("type must be string, but is " + std::string(kind_name(element.kind)));
    }
    texts.push_back(element.text);
  }
  return texts;
}

stdfs::path control_file(const stdfs::path& root, std::string_view name) {
  return root / ".kestl" / name;
}

Result<std::optional<std::string>> read_document(const stdfs::path& path,
                                                 std::string_view read_context) {
  if (!fs::exists(path)) {
    return std::optional<std::string>{};
  }
  KESTL_TRY_ASSIGN(std::string text, with_context(fs::read_file(path), std::string(read_context)));
  if (!text::is_valid_utf8(text)) {
    return Error("stream did not contain valid UTF-8").wrap(std::string(read_context));
  }
  return std::optional<std::string>(std::move(text));
}

}  // namespace kestl::repo::json
