#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/handlers.hpp"
#include "link/primitives.hpp"
#include "repo/scan.hpp"
#include "ui/format.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::commands {
namespace {

// How many extensions the summary names at most.
constexpr std::size_t k_shown_extensions = 6;

// The lower-cased text after the file name's last ".", or nothing when there is no such text or
// the only "." starts the name (".bashrc").
std::optional<std::string> extension_of(const std::filesystem::path& rel) {
  const std::string name = rel.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) {
    return std::nullopt;
  }
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return extension;
}

struct Largest {
  const repo::ManagedFile* file;
  std::uint64_t size;
};

// The most frequent extensions, most frequent first and alphabetically among equals, as
// ".conf (3), .log (1)".
std::string top_extensions(const std::map<std::string, std::size_t>& counts) {
  std::vector<std::pair<std::string, std::size_t>> ranked(counts.begin(), counts.end());
  // The map gives alphabetical order; a stable sort keeps it among equal counts.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  ranked.resize(std::min(ranked.size(), k_shown_extensions));
  std::string out;
  for (const auto& [extension, count] : ranked) {
    out += (out.empty() ? "." : ", .") + text::display_path(extension) + " (" +
           std::to_string(count) + ")";
  }
  return out;
}

std::string line(std::string_view label, const std::string& value) {
  return ui::style(label, ui::k_bold) + " " + value + "\n";
}

}  // namespace

Result<void> run_stats(const repo::Repo& repo, const StatsCommand&) {
  KESTL_TRY_ASSIGN(const std::vector<repo::ManagedFile> files, repo::scan_repository(repo.root));
  std::uint64_t total = 0;
  std::optional<Largest> largest;
  std::map<std::string, std::size_t> extensions;
  for (const repo::ManagedFile& file : files) {
    if (const auto size = fs::size_of(file.source)) {
      total += *size;
      if (!largest || *size > largest->size) {
        largest = Largest{&file, *size};
      }
    }
    if (auto extension = extension_of(file.rel)) {
      ++extensions[std::move(*extension)];
    }
  }
  std::string out = line("Managed files:", std::to_string(files.size())) +
                    line("Total size:", ui::format_size(total));
  if (largest) {
    out += line("Largest:", text::display_path(largest->file->rel) + " (" +
                                ui::format_size(largest->size) + ")");
  }
  if (!extensions.empty()) {
    out += line("By extension:", top_extensions(extensions));
  }
  ui::write_out(out);
  return {};
}

}  // namespace kestl::commands
