/*
 * Table-driven tests of the JSON layer through its public functions, each row under SCOPED_TRACE
 * so a failure names it. They pin render's exact layout and its refusal of non-UTF-8 text. They
 * also pin how parse handles duplicate members and where it reports errors, including the
 * 512-level nesting limit with and without a shape, and how as_number and strings_of treat each
 * kind.
 */
#include "repo/json_document.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace kestl::repo::json {
namespace {

TEST(JsonRender, WritesEveryKindInTheOneLayout) {
  struct Case {
    const char* name;
    Value value;
    std::string text;
  };
  const Case cases[] = {
      {"null", Value::null(), "null"},
      {"booleans", Value::array({Value::boolean(true), Value::boolean(false)}),
       "[\n  true,\n  false\n]"},
      {"numbers", Value::array({Value::number(1), Value::number(-42)}), "[\n  1,\n  -42\n]"},
      {"string escapes and raw UTF-8", Value::string("a \"b\"\\\n\t\u00e9"),
       "\"a \\\"b\\\"\\\\\\n\\t\u00e9\""},
      {"empty containers", Value::object({{"a", Value::array({})}, {"o", Value::object({})}}),
       "{\n  \"a\": [],\n  \"o\": {}\n}"},
      {"members keep their order, nesting indents",
       Value::object({{"z", Value::string("last name first")},
                      {"a", Value::array({Value::object({{"k", Value::null()}})})}}),
       "{\n  \"z\": \"last name first\",\n  \"a\": [\n    {\n      \"k\": null\n    }\n  ]\n}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<std::string> rendered = render(c.value);
    ASSERT_TRUE(rendered) << rendered.error().message();
    EXPECT_EQ(*rendered, c.text);
  }
}

TEST(JsonRender, RefusesTextThatIsNotUtf8) {
  // 0xFF never occurs in UTF-8; index 2 counts within the string's own text "ok\xff", not within
  // the rendered output.
  const Result<std::string> rendered = render(Value::array({Value::string("ok\xff")}));
  ASSERT_FALSE(rendered);
  EXPECT_EQ(rendered.error().message(), "invalid UTF-8 byte at index 2: 0xFF");
}

TEST(JsonParse, ReadsAnyDocumentAsTheLibraryDoes) {
  const Result<Value> parsed =
      parse(R"({"version": 1.5, "files": [".bashrc", null], "b": true, "b": false})");
  ASSERT_TRUE(parsed) << parsed.error().message();
  ASSERT_EQ(parsed->kind, Kind::object);
  // A member named twice keeps its first place and its last value.
  ASSERT_EQ(parsed->members.size(), 3u);
  EXPECT_EQ(parsed->members[2].name, "b");
  EXPECT_EQ(parsed->members[2].value.text, "false");
  // The number keeps its literal "1.5" in text, not a converted value.
  EXPECT_EQ(parsed->member("version")->text, "1.5");
  const Value& files = *parsed->member("files");
  ASSERT_EQ(files.elements.size(), 2u);
  EXPECT_EQ(files.elements[0].text, ".bashrc");
  EXPECT_EQ(files.elements[1].kind, Kind::null);
  EXPECT_EQ(parsed->member("missing"), nullptr);

  // The input is 14 characters long and ends after the comma, so the error sits at column 15, one
  // past the end, where a key was due.
  const Result<Value> broken = parse("{\"version\": 1,");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(),
            "parse error at line 1, column 15: syntax error while parsing object key - unexpected "
            "end of input; expected string literal");
}

// `levels` copies of `open`, then `inner`, then `levels` copies of `close`.
std::string nested(std::string_view open, std::string_view inner, std::string_view close,
                   int levels) {
  std::string text;
  for (int level = 0; level < levels; ++level) {
    text += open;
  }
  text += inner;
  for (int level = 0; level < levels; ++level) {
    text += close;
  }
  return text;
}

TEST(JsonParse, RefusesNestingDeeperThan512LevelsWhereItStarts) {
  // Accepts arrays and objects at the top and describes nothing below, so both parse overloads
  // reach deep nesting without kind checks in the way.
  const Shape anything{{Kind::array, Kind::object},
                       "an array or an object",
                       [](const std::vector<std::string>&) { return std::string("the document"); }};
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // empty: parses
  };
  const Case cases[] = {
      {"512 arrays", nested("[", "", "]", 512), ""},
      {"513 arrays", nested("[", "", "]", 513),
       "nesting deeper than 512 levels at line 1, column 513"},
      {"50,000 arrays", nested("[", "", "]", 50'000),
       "nesting deeper than 512 levels at line 1, column 513"},
      {"objects, one per line", nested("{\"a\":\n", "1", "}", 600),
       "nesting deeper than 512 levels at line 513, column 1"},
      // Nothing is checked inside strings.
      {"brackets in a string", "[\"" + std::string(600, '[') + "\"]", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both overloads must give the same outcome and message.
    for (const Result<Value>& parsed : {parse(c.text), parse(c.text, anything)}) {
      if (c.error.empty()) {
        ASSERT_TRUE(parsed) << parsed.error().message();
      } else {
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().message(), c.error);
      }
    }
  }

  // The deepest document allowed is read whole.
  const Result<Value> deepest = parse(nested("[", "\"bottom\"", "]", 512));
  ASSERT_TRUE(deepest) << deepest.error().message();
  const Value* level = &*deepest;
  // Steps down through 511 single-element arrays; the 512th holds the string.
  for (int depth = 1; depth < 512; ++depth) {
    ASSERT_EQ(level->elements.size(), 1u) << depth;
    level = &level->elements.front();
  }
  ASSERT_EQ(level->elements.size(), 1u);
  EXPECT_EQ(level->elements.front().text, "bottom");
}

TEST(JsonValue, NumbersAndStringListsAreReadByKind) {
  struct NumberCase {
    const char* text;
    std::optional<double> number;
  };
  // A quoted number and a boolean give nothing, so as_number does not read a string's text.
  for (const auto& c : {NumberCase{"1", 1.0}, NumberCase{"1.0", 1.0}, NumberCase{"1e2", 100.0},
                        NumberCase{"-0.25", -0.25}, NumberCase{"\"1\"", std::nullopt},
                        NumberCase{"true", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    const Result<Value> parsed = parse(c.text);
    ASSERT_TRUE(parsed) << parsed.error().message();
    EXPECT_EQ(parsed->as_number(), c.number);
  }

  struct ListCase {
    const char* text;
    std::vector<std::string> strings;
    const char* error;
  };
  // An empty array gives an empty list, not an error; a failing row names the first offending
  // kind, element or whole value.
  const ListCase lists[] = {
      {R"(["a", "b"])", {"a", "b"}, nullptr},
      {"[]", {}, nullptr},
      {R"(["a", 1])", {}, "type must be string, but is number"},
      {R"([["a"]])", {}, "type must be string, but is array"},
      {R"({"a": "b"})", {}, "type must be array, but is object"},
      {"null", {}, "type must be array, but is null"},
  };
  for (const auto& c : lists) {
    SCOPED_TRACE(c.text);
    const Result<Value> parsed = parse(c.text);
    ASSERT_TRUE(parsed) << parsed.error().message();
    const Result<std::vector<std::string>> strings = strings_of(*parsed);
    if (c.error != nullptr) {
      ASSERT_FALSE(strings);
      EXPECT_EQ(strings.error().message(), c.error);
    } else {
      ASSERT_TRUE(strings) << strings.error().message();
      EXPECT_EQ(*strings, c.strings);
    }
  }
}

}  // namespace
}  // namespace kestl::repo::json
