// The JSON document reader and the profile store on any text. A document that parses must
// render, and the rendered text must parse back to the same value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "harness.hpp"
#include "repo/json_document.hpp"
#include "repo/profile_store.hpp"

namespace {

namespace json = kestl::repo::json;

bool same(const json::Value& a, const json::Value& b) {
  if (a.kind != b.kind || a.text != b.text || a.elements.size() != b.elements.size() ||
      a.members.size() != b.members.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.elements.size(); ++i) {
    if (!same(a.elements[i], b.elements[i])) {
      return false;
    }
  }
  for (std::size_t i = 0; i < a.members.size(); ++i) {
    if (a.members[i].name != b.members[i].name || !same(a.members[i].value, b.members[i].value)) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = kestl::fuzz::text_of(data, size);
  if (const kestl::Result<json::Value> value = json::parse(text)) {
    const kestl::Result<std::string> rendered = json::render(*value);
    kestl::fuzz::require(rendered.has_value(), "a parsed document renders");
    const kestl::Result<json::Value> again = json::parse(*rendered);
    kestl::fuzz::require(again.has_value(), "a rendered document parses");
    kestl::fuzz::require(same(*again, *value), "a rendered document reads as the same value");
  }
  static_cast<void>(kestl::repo::parse_profiles(text));
  return 0;
}
