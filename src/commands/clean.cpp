#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "commands/handlers.hpp"
#include "git/commit.hpp"
#include "link/primitives.hpp"
#include "repo/paths.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"
#include "util/fs.hpp"

namespace kestl::commands {
namespace {

namespace stdfs = std::filesystem;

// SGR "faint"; the shared palette has no constant for it.
constexpr int k_dim = 2;

// The real directories directly inside `dir` (links to directories are not descended into), in
// path order so the report reads the same on every run. An unreadable directory has none.
std::vector<stdfs::path> subdirectories(const stdfs::path& dir) {
  std::vector<stdfs::path> found;
  std::error_code ec;
  for (stdfs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    if (it->symlink_status(kind_ec).type() == stdfs::file_type::directory) {
      found.push_back(it->path());
    }
  }
  std::sort(found.begin(), found.end(), repo::path_less);
  return found;
}

// Appends the directories below `dir`, each after everything below it.
void collect_deepest_first(const stdfs::path& dir, std::vector<stdfs::path>& out) {
  for (stdfs::path& sub : subdirectories(dir)) {
    collect_deepest_first(sub, out);
    out.push_back(std::move(sub));
  }
}

// common/ and each profile directory, profiles in the order the listing gives them.
std::vector<stdfs::path> storage_roots(const stdfs::path& root) {
  std::vector<stdfs::path> roots;
  if (fs::is_directory(root / "common")) {
    roots.push_back(root / "common");
  }
  std::error_code ec;
  for (stdfs::directory_iterator it(root / "profiles", ec), end; !ec && it != end;
       it.increment(ec)) {
    if (fs::is_directory(it->path())) {
      roots.push_back(it->path());
    }
  }
  return roots;
}

bool is_empty_directory(const stdfs::path& dir) {
  std::error_code ec;
  const stdfs::directory_iterator it(dir, ec);
  return !ec && it == stdfs::directory_iterator();
}

// The empty directories below the storage roots, relative to the repository root, in the order
// they were met. A real run removes them as it goes, so a parent emptied by its children goes
// too; one that rmdir refuses is left out.
std::vector<stdfs::path> clean_storages(const stdfs::path& root, bool dry_run) {
  std::vector<stdfs::path> recorded;
  for (const stdfs::path& storage : storage_roots(root)) {
    std::vector<stdfs::path> dirs;
    collect_deepest_first(storage, dirs);
    for (const stdfs::path& dir : dirs) {
      if (!is_empty_directory(dir)) {
        continue;
      }
      if (dry_run || ::rmdir(dir.c_str()) == 0) {
        recorded.push_back(dir.lexically_relative(root));
      }
    }
  }
  return recorded;
}

std::string report(const std::vector<stdfs::path>& recorded, bool dry_run) {
  const std::string label =
      dry_run ? ui::style("Would remove:", ui::k_cyan) : ui::style("Removed:", ui::k_green);
  std::string out;
  for (const stdfs::path& dir : recorded) {
    out += "  " + label + " " + link::display_path(dir) + "\n";
  }
  const std::string count = std::to_string(recorded.size());
  if (recorded.empty()) {
    out += ui::style("Nothing to clean.", k_dim) + "\n";
  } else if (dry_run) {
    out += "\n" + ui::style("Would clean:", ui::k_cyan) + " " + count +
           " empty directories would be removed\n";
  } else {
    out += "\n" + ui::style(ui::style("Cleaned:", ui::k_bold), ui::k_green) + " " + count +
           " empty directories removed\n";
  }
  return out;
}

}  // namespace

Result<void> run_clean(const repo::Repo& repo, const CleanCommand& command) {
  const std::vector<stdfs::path> recorded = clean_storages(repo.root, command.dry_run);
  if (!command.quiet) {
    ui::write_out(report(recorded, command.dry_run));
  }
  if (!command.dry_run && !recorded.empty()) {
    git::auto_commit(repo, "clean " + std::to_string(recorded.size()) + " empty directories");
  }
  return {};
}

}  // namespace kestl::commands
