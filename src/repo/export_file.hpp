#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "repo/json_document.hpp"
#include "util/result.hpp"

// The list of HOME paths `list --export` writes, read back by `list --import` on another machine.
namespace kestl::repo {

// What a file written by `list --export` holds: {"version": …, "files": [HOME path, …]}.
struct ExportFile {
  json::Value version;  // a number, as written; the reader decides which versions it knows
  std::vector<std::string> files;
};

// Parses the text of an export file. Members other than "version" and "files" are ignored.
// Fails with the JSON parser's message, "invalid type: expected an object with \"version\" and
// \"files\"", "missing field `version`" or "missing field `files`", "invalid type: `version`
// must be a number", or strings_of's message for "files".
Result<ExportFile> parse_export(std::string_view text);

}  // namespace kestl::repo
