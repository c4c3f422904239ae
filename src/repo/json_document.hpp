#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

// Every JSON document the program reads or writes: the stores in <root>/.kestl (strict about what
// they read, lenient about members nobody knows), the files and listings commands exchange with
// users, and always written in one layout.
namespace kestl::repo::json {

enum class Kind { null, boolean, number, string, array, object };

struct Member;

// A parsed or to-be-written JSON value. `text` holds a string's content, and the literal of a
// number or boolean; members keep their document order.
struct Value {
  Kind kind = Kind::null;
  std::string text;
  std::vector<Value> elements;
  std::vector<Member> members;

  static Value null();
  static Value boolean(bool value);
  static Value number(std::int64_t value);
  static Value string(std::string text);
  static Value array(std::vector<Value> elements);
  static Value object(std::vector<Member> members);
  // The member called `name`, or nullptr (also when this is not an object).
  const Value* member(std::string_view name) const;
  // A number's value, as near as a double holds it; nothing for the other kinds.
  std::optional<double> as_number() const;
};

// One member of an object.
struct Member {
  std::string name;
  Value value;
};

// What one place of a document must hold. Places that no shape describes may hold anything.
struct Shape {
  std::vector<Kind> kinds;  // the kinds accepted here
  std::string expected;     // how the accepted kinds are named in messages: "a string or null"
  // How the place is named in messages, from the member names leading to it.
  std::function<std::string(const std::vector<std::string>& keys)> place;
  std::map<std::string, const Shape*> members{};  // an object's known members
  const Shape* every_member = nullptr;            // an object used as a map: each member's shape
  std::vector<const Shape*> elements{};           // an array of exactly these elements...
  std::string elements_expected{};                // ...named so when the count differs
  const Shape* every_element = nullptr;           // an array of any length: each element's shape
};

// Parses `text` as one document of any content. A member named twice in one object keeps its
// first place and its last value. Fails with the JSON library's message: "parse error at line L,
// column C: …", or where arrays and objects first nest more than 512 deep: "nesting deeper than
// 512 levels at line L, column C".
Result<Value> parse(std::string_view text);

// Parses `text` as one document of `shape`. Fails with the first problem in the text, ending in
// "at line L, column C": a member named twice in one object, a value of a kind its place does not
// accept, an array of the wrong length, nesting deeper than 512 levels, a syntax error or text
// after the document.
Result<Value> parse(std::string_view text, const Shape& shape);

// The value pretty-printed with two-space indentation, one member or element per line, {} and []
// when empty, raw UTF-8 and no final newline. Fails when a text is not UTF-8.
Result<std::string> render(const Value& value);

// The texts of an array of strings. Fails with "type must be array, but is <kind>" or "type must
// be string, but is <kind>".
Result<std::vector<std::string>> strings_of(const Value& value);

// <root>/.kestl/<name>. Creates the control directory on the way; a failure there is left for the
// read or write of the file to report.
std::filesystem::path control_file(const std::filesystem::path& root, std::string_view name);

// The text of the document at `path`, or nothing when a metadata query (following links) finds no
// file there. Fails with `read_context` over the I/O error, or over "stream did not contain valid
// UTF-8".
Result<std::optional<std::string>> read_document(const std::filesystem::path& path,
                                                 std::string_view read_context);

}  // namespace kestl::repo::json
