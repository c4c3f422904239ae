#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands/handlers.hpp"
#include "link/execute.hpp"
#include "link/workspace.hpp"
#include "repo/export_file.hpp"
#include "repo/json_document.hpp"
#include "repo/paths.hpp"
#include "repo/profile_store.hpp"
#include "repo/scan.hpp"
#include "repo/user_path.hpp"
#include "repo/variants.hpp"
#include "ui/format.hpp"
#include "ui/pager.hpp"
#include "ui/print.hpp"
#include "ui/summary.hpp"
#include "ui/table.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::commands {
namespace {

namespace stdfs = std::filesystem;
namespace json = repo::json;
using repo::ManagedFile;
using Files = std::vector<const ManagedFile*>;

// The only export format there is so far.
constexpr int k_export_version = 1;
// The export file name that means standard output.
constexpr std::string_view k_standard_output = "-";

std::string home_text(const std::string& rel) {
  return "~/" + text::display_path(rel);
}

// The files to show or export: those stored in `scope` when given, else the variant of each
// HOME path that the active profile uses. `scan` is ordered by rel, and so is the result.
Result<Files> chosen_files(const stdfs::path& root, std::optional<std::string_view> active,
                           const std::vector<ManagedFile>& scan,
                           const std::optional<std::string>& scope) {
  Files chosen;
  if (scope) {
    for (const ManagedFile& file : scan) {
      if (file.profile == *scope) {
        chosen.push_back(&file);
      }
    }
    return chosen;
  }
  KESTL_TRY(
      repo::for_each_rel(root, active, scan, [&](const std::string&, const ManagedFile* effective) {
        if (effective != nullptr) {
          chosen.push_back(effective);
        }
        return Result<void>();
      }));
  return chosen;
}

// One line of a table view: the two aligned columns, what follows them on the line, and an
// optional whole line below it.
struct TableRow {
  std::string profile;
  std::string path;
  std::string tail{};
  std::string below{};
};

// PROFILE and the path column, each as wide as its widest text (at least its header), two
// spaces apart; each row's tail follows the padded path column.
std::string render_table(std::string_view path_header, std::string_view header_tail,
                         const std::vector<TableRow>& rows) {
  std::size_t profile_width = ui::visible_width("PROFILE");
  std::size_t path_width = ui::visible_width(path_header);
  for (const TableRow& row : rows) {
    profile_width = std::max(profile_width, ui::visible_width(row.profile));
    path_width = std::max(path_width, ui::visible_width(row.path));
  }
  std::string out;
  // Appended in place: a table has a row for every listed file.
  auto add_line = [&](std::string_view profile, std::string_view path, std::string_view tail) {
    ui::append_padded(out, profile, profile_width);
    out += "  ";
    ui::append_padded(out, path, path_width);
    out += tail;
    out += '\n';
  };
  add_line("PROFILE", path_header, header_tail);
  for (const TableRow& row : rows) {
    add_line(row.profile, row.path, row.tail);
    out += row.below;
  }
  return out;
}

std::string default_view(const Files& files) {
  std::vector<TableRow> rows;
  rows.reserve(files.size());
  for (const ManagedFile* file : files) {
    rows.push_back({file->storage().listing_name(), home_text(file->rel)});
  }
  return render_table("FILEPATH", "", rows);
}

std::string source_view(const repo::Repo& repo, const Files& files) {
  std::vector<TableRow> rows;
  rows.reserve(files.size());
  for (const ManagedFile* file : files) {
    const auto in_home = repo::home_relative(file->source, repo.home);
    rows.push_back({file->storage().listing_name(), in_home && !in_home->empty()
                                                        ? home_text(in_home->native())
                                                        : text::display_path(file->source)});
  }
  return render_table("PATH", "", rows);
}

// "  TYPE  SIZE" of the stored file, following links: a directory is "dir" of 0 B, anything
// else a "file" with the length of a regular file.
Result<std::string> type_and_size(const std::string& source) {
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) {
    return Error::from_errno(errno).wrap("Failed to read metadata of " +
                                         text::display_path(source));
  }
  const bool is_dir = S_ISDIR(st.st_mode);
  const std::uint64_t size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  return "  " + ui::pad_to_width(is_dir ? "dir" : "file", 4) + "  " + ui::format_size(size);
}

// The line naming the other storages that hold `file`'s HOME path, or "" when none does.
std::string variants_line(const ManagedFile& file, const std::vector<ManagedFile>& scan) {
  const auto [first, last] = std::equal_range(scan.begin(), scan.end(), file,
                                              [](const ManagedFile& a, const ManagedFile& b) {
                                                return repo::compare_paths(a.rel, b.rel) < 0;
                                              });
  std::vector<std::string> others;
  for (auto it = first; it != last; ++it) {
    if (it->profile != file.profile) {
      others.push_back(it->storage().listing_name());
    }
  }
  if (others.empty()) {
    return "";
  }
  std::sort(others.begin(), others.end());
  std::string line = "    " + home_text(file.rel) + " variants: ";
  for (std::size_t i = 0; i < others.size(); ++i) {
    line += (i == 0 ? "" : ", ") + others[i];
  }
  return line + "\n";
}

Result<std::string> long_view(const Files& files, const std::vector<ManagedFile>& scan) {
  std::vector<TableRow> rows;
  rows.reserve(files.size());
  for (const ManagedFile* file : files) {
    KESTL_TRY_ASSIGN(std::string tail, type_and_size(file->source));
    rows.push_back({file->storage().listing_name(), home_text(file->rel), std::move(tail),
                    variants_line(*file, scan)});
  }
  return render_table("FILEPATH", "  TYPE  SIZE", rows);
}

using Components = std::vector<std::string_view>;

// The tree lines of `paths[first, last)`, which share their first `depth` components and are
// ordered component by component, so that each node's descendants follow it directly.
void render_level(const std::vector<Components>& paths, std::size_t first, std::size_t last,
                  std::size_t depth, const std::string& prefix, std::string& out) {
  while (first < last) {
    const std::string_view name = paths[first][depth];
    std::size_t end = first;
    while (end < last && paths[end][depth] == name) {
      ++end;
    }
    const bool is_last = end == last;
    out += prefix;
    out += is_last ? "└── " : "├── ";
    out += text::display_path(std::string(name));
    out += '\n';
    // The node's own path, if it is one, comes before its descendants.
    std::size_t children = first;
    while (children < end && paths[children].size() == depth + 1) {
      ++children;
    }
    render_level(paths, children, end, depth + 1, prefix + (is_last ? "    " : "│   "), out);
    first = end;
  }
}

std::string tree_view(const Files& files) {
  std::vector<Components> paths;
  paths.reserve(files.size());
  for (const ManagedFile* file : files) {
    Components components;
    const std::string_view rel = file->rel;
    for (std::size_t start = 0; start <= rel.size();) {
      const std::size_t end = std::min(rel.find('/', start), rel.size());
      components.push_back(rel.substr(start, end - start));
      start = end + 1;
    }
    paths.push_back(std::move(components));
  }
  std::string out;
  render_level(paths, 0, paths.size(), 0, "", out);
  return out;
}

Result<std::string> view_of(const repo::Repo& repo, const ListCommand& command, const Files& files,
                            const std::vector<ManagedFile>& scan) {
  if (command.source) {
    return source_view(repo, files);
  }
  if (command.tree) {
    return tree_view(files);
  }
  if (command.long_view) {
    return long_view(files, scan);
  }
  return default_view(files);
}

Result<void> export_files(const Files& files, const std::string& target) {
  if (files.empty()) {
    ui::print_info("No managed files to export.");
    return {};
  }
  // The files are ordered by rel and hold each rel at most once.
  std::vector<json::Value> list;
  list.reserve(files.size());
  for (const ManagedFile* file : files) {
    list.push_back(json::Value::string(file->rel));
  }
  KESTL_TRY_ASSIGN(
      const std::string bytes,
      with_context(
          json::render(json::Value::object({{"version", json::Value::number(k_export_version)},
                                            {"files", json::Value::array(std::move(list))}})),
          "Failed to serialize export"));
  if (target == k_standard_output) {
    // The document alone, so that it can be piped or redirected.
    return with_context(ui::write_out_checked(bytes + "\n"),
                        "Failed to write export file: standard output");
  }
  const stdfs::path path = repo::expand_path(target);
  KESTL_TRY(with_context(fs::create_directories(path.parent_path()),
                         "Failed to create export directory"));
  KESTL_TRY(with_context(fs::write_through(path, bytes),
                         "Failed to write export file: " + text::display_path(path)));
  ui::write_out("Exported " + std::to_string(files.size()) + " file(s) to " +
                text::display_path(path) + "\n");
  return {};
}

// The entry as a path under HOME, or nothing when it is absolute, leaves HOME through "..",
// names HOME itself or holds a NUL byte (which the system would cut the path at).
std::optional<stdfs::path> home_rel_of(const std::string& entry) {
  if (entry.find('\0') != std::string::npos || stdfs::path(entry).has_root_directory()) {
    return std::nullopt;
  }
  stdfs::path rel = repo::normalize_path(entry);
  if (rel.empty() || *rel.begin() == "..") {
    return std::nullopt;
  }
  return rel;
}

// The stored file of each HOME path for the active profile: what apply links.
using SourceMap = std::map<stdfs::path, stdfs::path>;

Result<SourceMap> effective_sources(link::Workspace& workspace) {
  KESTL_TRY_ASSIGN(const std::vector<ManagedFile>* files, workspace.effective_files());
  SourceMap sources;
  for (const ManagedFile& file : *files) {
    sources.emplace(file.rel, file.source);
  }
  return sources;
}

struct ImportCounts {
  std::size_t created = 0;
  std::size_t skipped = 0;
  std::size_t not_found = 0;
  std::set<stdfs::path> created_rels;  // the HOME paths linked by earlier entries
};

void warn(const std::string& entry, std::string_view problem) {
  ui::write_err("  Warning: '" + entry + "' " + std::string(problem) + ", skipping\n");
}

// Links one entry's HOME path to its stored file, replacing a link that points elsewhere and
// leaving anything else in place.
// Only managed files are linked: an entry naming anything else in the repository (its .git, a
// stored directory, an ignored file) has no source, so an import file cannot make HOME point into
// the repository's internals.
Result<void> import_entry(const repo::Repo& repo, link::FileSystem& files, const SourceMap& sources,
                          const std::string& entry, const stdfs::path& rel, ImportCounts& counts) {
  const auto found = sources.find(rel);
  if (found == sources.end()) {
    warn(entry, "has no source for the active profile");
    ++counts.not_found;
    return {};
  }
  // Two entries may name one path. The second finds it linked: said without looking, so that a
  // dry run, which links nothing, counts it as the real run does.
  if (counts.created_rels.contains(rel)) {
    ++counts.skipped;
    return {};
  }
  KESTL_TRY_ASSIGN(const link::LinkState found_there,
                   link::link_file(files, repo, rel.native(), found->second.native()));
  switch (found_there) {
    case link::LinkState::missing_link:
    case link::LinkState::broken_symlink:
      ++counts.created;
      counts.created_rels.insert(rel);
      break;
    case link::LinkState::linked:
      ++counts.skipped;
      break;
    case link::LinkState::not_a_symlink:
      warn(entry, "already exists in HOME and is not a symlink");
      ++counts.skipped;
      break;
  }
  return {};
}

Result<void> import_files(link::Workspace& workspace, link::FileSystem& files,
                          const std::string& file) {
  const repo::Repo& repo = workspace.repo();
  KESTL_TRY_ASSIGN(const std::string text, with_context(fs::read_file(repo::expand_path(file)),
                                                        "Failed to read import file"));
  KESTL_TRY_ASSIGN(
      const repo::ExportFile document,
      with_context(repo::parse_export(text), "Failed to parse import file (invalid JSON)"));
  if (document.version.as_number() != k_export_version) {
    return Error("Unsupported export version: " + document.version.text);
  }
  if (document.files.empty()) {
    ui::print_info("No files in import file.");
    return {};
  }
  // Every entry is checked before the first link is made.
  std::vector<stdfs::path> rels;
  rels.reserve(document.files.size());
  for (const std::string& entry : document.files) {
    auto rel = home_rel_of(entry);
    if (!rel) {
      return Error("Invalid HOME-relative path in import file: " + entry);
    }
    rels.push_back(std::move(*rel));
  }
  KESTL_TRY_ASSIGN(const SourceMap sources, effective_sources(workspace));
  ImportCounts counts;
  for (std::size_t i = 0; i < rels.size(); ++i) {
    KESTL_TRY(import_entry(repo, files, sources, document.files[i], rels[i], counts));
  }
  ui::write_out(ui::tense_mark(files.tense(), ui::styling_enabled()) +
                "Imported: " + std::to_string(counts.created) + " created, " +
                std::to_string(counts.skipped) + " skipped (already correct), " +
                std::to_string(counts.not_found) + " not found in repo\n");
  return {};
}

}  // namespace

Result<void> run_list(const repo::Repo& repo, const ListCommand& command) {
  link::Workspace workspace(repo);
  if (!command.export_file && command.import_file) {
    return import_files(workspace, *link::make_file_system(command.dry_run), *command.import_file);
  }
  std::optional<std::string> scope;
  if (command.profile) {
    KESTL_TRY_ASSIGN(const repo::Storage storage, repo::parse_profile_option(*command.profile));
    scope = storage.name();
  }
  KESTL_TRY_ASSIGN(const std::vector<ManagedFile>* scanned, workspace.files());
  const std::vector<ManagedFile>& scan = *scanned;
  if (scan.empty()) {
    ui::print_info("No managed files. Run `kestl add <file>` to start.");
    return {};
  }
  KESTL_TRY_ASSIGN(const auto active, workspace.active_profile());
  KESTL_TRY_ASSIGN(const Files files, chosen_files(repo.root, active, scan, scope));
  if (command.export_file) {
    return export_files(files, *command.export_file);
  }
  if (files.empty()) {
    ui::print_info(scope ? "No managed files for the specified profile."
                         : "No managed files for the active profile. Use --profile to inspect "
                           "another profile.");
    return {};
  }
  KESTL_TRY_ASSIGN(std::string text, view_of(repo, command, files, scan));
  text += "\n" + std::to_string(files.size()) + " file(s) managed\n";
  if (command.less) {
    ui::show_in_pager(text);
  } else {
    ui::write_out(text);
  }
  return {};
}

}  // namespace kestl::commands
