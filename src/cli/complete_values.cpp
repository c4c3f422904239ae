/*
 * Answers the completion scripts' hidden query. parse_value_query turns the arguments into a
 * ValueQuery. values_of opens the repository and a Workspace, and stored_values picks the store
 * that holds that kind's names. For HOME-path kinds, home_path_spellings rewrites the
 * HOME-relative paths to match how the typed word begins. complete_values can then narrow the list
 * with next_parts and prints one value per line. A rejected query, an error Result or a thrown
 * exception all end with nothing printed and status 0.
 */
#include "cli/complete_values.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <iostream>
#include <utility>

#include "link/workspace.hpp"
#include "repo/encrypted_items.hpp"
#include "repo/group_store.hpp"
#include "repo/paths.hpp"
#include "repo/profile_store.hpp"
#include "repo/repo.hpp"
#include "repo/storage.hpp"
#include "repo/user_path.hpp"
#include "util/fs.hpp"

namespace kestl::cli {
namespace {

namespace stdfs = std::filesystem;

// Pairs a kind with its script name; path has no entry, so query_name gives it an empty name and
// parse_value_query rejects "path".
struct KindName {
  ValueKind kind;
  std::string_view name;
};

// The one list of the kinds a script may ask for, by the names the scripts use.
constexpr std::array<KindName, 5> k_kind_names = {{
    {ValueKind::profile, "profiles"},
    {ValueKind::storage, "storages"},
    {ValueKind::group, "groups"},
    {ValueKind::managed, "files"},
    {ValueKind::secret, "secrets"},
}};

// std::unique only drops adjacent repeats, so the sort must come first: {"b","a","b"} becomes
// {"a","b"}.
std::vector<std::string> sorted_once(std::vector<std::string> values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

// An error from the workspace's profile store is passed up unchanged by KESTL_TRY_ASSIGN; no
// sorting happens here.
Result<std::vector<std::string>> profile_names(link::Workspace& workspace) {
  KESTL_TRY_ASSIGN(const repo::Profiles* store, workspace.profiles());
  std::vector<std::string> names;
  for (const auto& [name, def] : store->profiles) {
    names.push_back(name);
  }
  return names;
}

// Loads the group store from the repository on each call rather than through the workspace.
Result<std::vector<std::string>> group_names(const repo::Repo& repo) {
  KESTL_TRY_ASSIGN(const repo::Groups store, repo::load_groups(repo));
  std::vector<std::string> names;
  for (const auto& [name, members] : store.groups) {
    names.push_back(name);
  }
  return names;
}

// The HOME-relative paths of the managed files a target resolves to: those of the storage
// `profile` chooses, else the ones the active profile uses.
Result<std::vector<std::string>> managed_rels(link::Workspace& workspace,
                                              const std::optional<std::string>& profile) {
  std::vector<std::string> rels;
  // A profile on the line is parsed as a storage option first; a value that does not parse returns
  // that error, which complete_values turns into empty output.
  if (profile) {
    KESTL_TRY_ASSIGN(const repo::Storage storage, repo::parse_profile_option(*profile));
    KESTL_TRY_ASSIGN(const auto* files, workspace.files());
    for (const repo::ManagedFile& file : *files) {
      if (file.storage() == storage) {
        rels.push_back(file.rel);
      }
    }
    return rels;
  }
  // Without a profile, the files the active profile actually uses are listed.
  KESTL_TRY_ASSIGN(const auto* files, workspace.effective_files());
  for (const repo::ManagedFile& file : *files) {
    rels.push_back(file.rel);
  }
  return rels;
}

// Secrets are the entries of the encrypted-items list under the repository root, already
// HOME-relative.
Result<std::vector<std::string>> secret_rels(const repo::Repo& repo) {
  return repo::read_encrypted_items(repo::encrypted_items_path(repo.root));
}

Result<std::vector<std::string>> storage_names(link::Workspace& workspace) {
  KESTL_TRY_ASSIGN(std::vector<std::string> names, profile_names(workspace));
  // Adds the no-profile storage's selector name so that choice is offered next to every profile
  // name.
  names.push_back(repo::Storage::no_profile().selector_name());
  return names;
}

// The values of the kind as the repository holds them.
Result<std::vector<std::string>> stored_values(link::Workspace& workspace,
                                               const ValueQuery& query) {
  const repo::Repo& repo = workspace.repo();
  switch (query.kind) {
    // parse_value_query never yields path, but the case keeps the switch complete; it falls
    // through to the empty list below.
    case ValueKind::path:
      break;
    case ValueKind::profile:
      return profile_names(workspace);
    case ValueKind::storage:
      return storage_names(workspace);
    case ValueKind::group:
      return group_names(repo);
    case ValueKind::managed:
      return managed_rels(workspace, query.profile);
    case ValueKind::secret:
      return secret_rels(repo);
  }
  return std::vector<std::string>{};
}

Result<std::vector<std::string>> values_of(const ValueQuery& query) {
  KESTL_TRY_ASSIGN(const repo::Repo repo, repo::open_repo());
  // A repository root that is not a directory means nothing is stored yet: no values, and no
  // error.
  if (!fs::is_directory(repo.root)) {
    return std::vector<std::string>{};
  }
  link::Workspace workspace(repo);
  KESTL_TRY_ASSIGN(std::vector<std::string> values, stored_values(workspace, query));
  // Kinds other than HOME paths are returned as the store lists them, without sorting.
  if (!is_home_path_kind(query.kind)) {
    return values;
  }
  std::optional<stdfs::path> here;
  // here is set only when the working directory lies under HOME, e.g. /home/u/.config gives
  // ".config".
  if (const auto cwd = repo::current_dir_in_home(repo.home)) {
    here = repo::home_relative(*cwd, repo.home);
  }
  return home_path_spellings(values, repo.home, here, query.word);
}

}  // namespace

std::string_view query_name(ValueKind kind) {
  const auto found = std::find_if(k_kind_names.begin(), k_kind_names.end(),
                                  [&](const KindName& entry) { return entry.kind == kind; });
  return found == k_kind_names.end() ? std::string_view() : found->name;
}

bool is_home_path_kind(ValueKind kind) {
  return kind == ValueKind::managed || kind == ValueKind::secret;
}

std::optional<ValueQuery> parse_value_query(const std::vector<std::string>& args) {
  if (args.empty()) {
    return std::nullopt;
  }
  // The match is exact and case-sensitive, so "Profiles" is no query.
  const auto kind = std::find_if(k_kind_names.begin(), k_kind_names.end(),
                                 [&](const KindName& entry) { return entry.name == args[0]; });
  if (kind == k_kind_names.end()) {
    return std::nullopt;
  }
  ValueQuery query;
  query.kind = kind->kind;
  // "--profile" consumes the next argument, and when none is left it falls to the rejecting
  // branch. "--" is accepted only with at most one argument after it and ends the loop. For "files
  // -- a b", i=1 gives i+2=3 < 4, so the query is rejected.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--profile" && i + 1 < args.size()) {
      query.profile = args[++i];
    } else if (args[i] == "--parts") {
      query.parts = true;
    } else if (args[i] == "--" && i + 2 >= args.size()) {
      query.word = i + 1 < args.size() ? args[i + 1] : "";
      break;
    } else {
      return std::nullopt;
    }
  }
  return query;
}

std::vector<std::string> home_path_spellings(const std::vector<std::string>& rels,
                                             const stdfs::path& home,
                                             const std::optional<stdfs::path>& here,
                                             std::string_view word) {
  std::vector<std::string> out;
  auto with_prefix = [&](const std::string& prefix) {
    for (const std::string& rel : rels) {
      out.push_back(prefix + rel);
    }
  };
  // A bare "~" counts too, so the word can become "~/..." on the next completion.
  if (word == "~" || word.starts_with("~/")) {
    with_prefix("~/");
  } else if (word == "$HOME" || word.starts_with("$HOME/")) {
    with_prefix("$HOME/");
  } else if (word.starts_with('/')) {
    // Appending an empty component gives HOME with a trailing separator, e.g. "/home/u/", so each
    // rel joins directly.
    with_prefix((home / "").string());
  } else {
    with_prefix("");
    // Typed in a directory below HOME, a relative path is read there first.
    if (here && !here->empty()) {
      const std::string dir = here->string() + "/";
      for (const std::string& rel : rels) {
        if (rel.starts_with(dir)) {
          out.push_back(rel.substr(dir.size()));
        }
      }
    }
  }
  // Both spellings can coincide, so the result is deduplicated as well as sorted.
  return sorted_once(std::move(out));
}

std::vector<std::string> next_parts(const std::vector<std::string>& values, std::string_view word) {
  std::vector<std::string> out;
  for (const std::string& value : values) {
    if (!value.starts_with(word)) {
      continue;
    }
    // The search starts past the word so a slash already typed is not cut again. With word
    // ".config/" and value ".config/nvim/init.vim", the slash at 12 gives ".config/nvim/"; a value
    // with no further slash is kept whole.
    const std::size_t slash = value.find('/', word.size());
    out.push_back(slash == std::string::npos ? value : value.substr(0, slash + 1));
  }
  return sorted_once(std::move(out));
}

int complete_values(const std::vector<std::string>& args) {
  try {
    const std::optional<ValueQuery> query = parse_value_query(args);
    if (!query) {
      return 0;
    }
    const Result<std::vector<std::string>> values = values_of(*query);
    if (!values) {
      return 0;
    }
    std::string out;
    // With parts set, the values are reduced to one directory level past the word; otherwise they
    // print as produced.
    for (const std::string& value : query->parts ? next_parts(*values, query->word) : *values) {
      out += value + "\n";
    }
    // Everything is built first and written in one flushed write, so a failure while building
    // prints nothing.
    std::cout << out << std::flush;
  } catch (const std::exception&) {
    // A completion never reports anything; the shell just offers nothing.
  }
  return 0;
}

}  // namespace kestl::cli
