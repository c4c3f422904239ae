/*
 * Parses an export file's JSON into an ExportFile, checking the shape, then that both fields are
 * present, then the version's type, before converting the files list.
 */
#include "repo/export_file.hpp"

#include <utility>

namespace kestl::repo {

Result<ExportFile> parse_export(std::string_view text) {
  KESTL_TRY_ASSIGN(json::Value document, json::parse(text));
  if (document.kind != json::Kind::object) {
    return Error("invalid type: expected an object with \"version\" and \"files\"");
  }
  // Both fields must exist before any type is checked.
  for (const char* key : {"version", "files"}) {
    if (document.member(key) == nullptr) {
      return Error(std::string("missing field `") + key + "`");
    }
  }
  if (document.member("version")->kind != json::Kind::number) {
    return Error("invalid type: `version` must be a number");
  }
  KESTL_TRY_ASSIGN(std::vector<std::string> files, json::strings_of(*document.member("files")));
  return ExportFile{*document.member("version"), std::move(files)};
}

}  // namespace kestl::repo
