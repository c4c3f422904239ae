/*
 * Tests parse_export on one well-formed document and on each kind of refusal, comparing error
 * messages exactly.
 */
#include "repo/export_file.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestl::repo {
namespace {

TEST(ExportFile, ReadsTheVersionAsWrittenAndTheFiles) {
  const Result<ExportFile> parsed =
      parse_export(R"({"files": [".bashrc", ".config/git/config"], "version": 1.0, "x": {}})");
  ASSERT_TRUE(parsed) << parsed.error().message();
  // The version keeps its written text, so "1.0" is not normalized to "1".
  EXPECT_EQ(parsed->version.text, "1.0");
  EXPECT_EQ(parsed->files, (std::vector<std::string>{".bashrc", ".config/git/config"}));
}

TEST(ExportFile, RefusesDocumentsOfAnotherForm) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Array and string documents share one message; a null version counts as a wrong type, and a
  // non-array files member brings strings_of's own message.
  const Case cases[] = {
      {"[1, []]", "invalid type: expected an object with \"version\" and \"files\""},
      {"\"files\"", "invalid type: expected an object with \"version\" and \"files\""},
      // The version is checked before the files.
      {R"({"files": 7})", "missing field `version`"},
      {R"({"version": "1", "files": 7})", "invalid type: `version` must be a number"},
      {R"({"version": null, "files": []})", "invalid type: `version` must be a number"},
      {R"({"version": 1, "files": {"a": "b"}})", "type must be array, but is object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<ExportFile> parsed = parse_export(c.text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message(), c.error);
  }
}

}  // namespace
}  // namespace kestl::repo
