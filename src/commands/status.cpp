#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/handlers.hpp"
#include "link/inspect.hpp"
#include "link/primitives.hpp"
#include "repo/json_document.hpp"
#include "repo/paths.hpp"
#include "repo/profile_store.hpp"
#include "repo/scan.hpp"
#include "repo/user_path.hpp"
#include "ui/pager.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"
#include "ui/progress.hpp"
#include "util/text.hpp"

namespace kestl::commands {
namespace {

namespace json = repo::json;
using link::LinkState;

// One inspected file, as a view shows it.
struct StatusRow {
  std::string storage;  // the ManagedFile's profile
  std::string rel;
  LinkState status;

  std::string profile() const { return text::display_path(storage); }
  std::string filepath() const { return "~/" + text::display_path(rel); }
};

// What the check found: how many files are in each state, and the rows a view shows.
struct Findings : link::LinkHealth {
  std::vector<StatusRow> rows;
};

// How a state shows in the views: its label, symbol slot and colour.
struct StateLook {
  std::string_view label;
  std::string_view ui::SymbolSet::*symbol;
  int colour;
};

StateLook look_of(LinkState state) {
  switch (state) {
    case LinkState::linked:
      return {"linked", &ui::SymbolSet::ok, ui::k_green};
    case LinkState::missing_link:
      return {"missing link", &ui::SymbolSet::error, ui::k_red};
    case LinkState::broken_symlink:
      return {"broken symlink", &ui::SymbolSet::error, ui::k_red};
    case LinkState::not_a_symlink:
      return {"not a symlink", &ui::SymbolSet::warn, ui::k_yellow};
  }
  return {};
}

// The problem states, in the order the views list them.
constexpr std::array<LinkState, 3> k_problems{LinkState::missing_link, LinkState::broken_symlink,
                                              LinkState::not_a_symlink};

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) {
    text.append(width - text.size(), ' ');
  }
  return text;
}

Result<std::string> json_view(const std::vector<StatusRow>& rows) {
  std::vector<json::Value> list;
  list.reserve(rows.size());
  for (const StatusRow& row : rows) {
    list.push_back(json::Value::object(
        {{"profile", json::Value::string(row.profile())},
         {"filepath", json::Value::string(row.filepath())},
         {"status", json::Value::string(std::string(link::to_string(row.status)))}}));
  }
  KESTL_TRY_ASSIGN(std::string text, json::render(json::Value::array(std::move(list))));
  return text + "\n";
}

std::string counter_view(const Findings& found) {
  return "Managed: " + std::to_string(found.total()) +
         "\nLinked: " + std::to_string(found.count(LinkState::linked)) +
         "\nMissing: " + std::to_string(found.count(LinkState::missing_link)) +
         "\nBroken: " + std::to_string(found.count(LinkState::broken_symlink)) +
         "\nNot symlink: " + std::to_string(found.count(LinkState::not_a_symlink)) + "\n";
}

std::string apply_hint(const ui::Appearance& look) {
  return "\n" + std::string(31, '-') + "\n" + ui::paint("run", ui::k_cyan, look.colour) +
         ": kestl apply\n";
}

std::string state_text(LinkState state, const ui::Appearance& look, std::string_view suffix) {
  const StateLook state_look = look_of(state);
  return ui::paint(std::string(look.symbols.*state_look.symbol) + std::string(state_look.label) +
                       std::string(suffix),
                   state_look.colour, look.colour);
}

std::string table_view(const Findings& found, const ui::Appearance& look) {
  struct Line {
    std::string profile;
    std::string filepath;
    LinkState status;
  };
  std::vector<Line> lines;
  std::size_t profile_width = 7;
  std::size_t path_width = 8;
  for (const StatusRow& row : found.rows) {
    lines.push_back({repo::Storage::named(row.storage).listing_name(), row.filepath(), row.status});
    profile_width = std::max(profile_width, lines.back().profile.size());
    path_width = std::max(path_width, lines.back().filepath.size());
  }
  std::string out =
      padded("PROFILE", profile_width) + "  " + padded("FILEPATH", path_width) + "  STATUS\n";
  for (const Line& line : lines) {
    out += padded(line.profile, profile_width) + "  " + padded(line.filepath, path_width) + "  " +
           state_text(line.status, look, "") + "\n";
  }
  if (found.has_problem()) {
    out += apply_hint(look);
  }
  return out;
}

std::string default_view(const Findings& found, const ui::Appearance& look) {
  if (!found.has_problem()) {
    return ui::paint(look.symbols.ok, ui::k_green, look.colour) + "All " +
           std::to_string(found.total()) + " files linked correctly.\n\n" +
           ui::paint("run", ui::k_cyan, look.colour) +
           ": kestl list   (to see all tracked files)\n";
  }
  std::string out;
  for (const LinkState state : k_problems) {
    const std::size_t count = found.count(state);
    if (count == 0) {
      continue;
    }
    if (!out.empty()) {
      out += "\n";
    }
    out += state_text(state, look, " (" + std::to_string(count) + ")") + "\n";
    for (const StatusRow& row : found.rows) {
      if (row.status == state) {
        out += "  " + row.filepath() + "\n";
      }
    }
  }
  return out + apply_hint(look);
}

void show(const std::string& text, bool less) {
  if (less) {
    ui::show_in_pager(text);
  } else {
    ui::write_out(text);
  }
}

// Checks the link of every file the status is about, keeping only the rows a view shows
// (`every_row`, else those with a problem), in the scan's order, which is by rel. Nothing when
// the repository has no managed file.
Result<std::optional<Findings>> check_links(link::Workspace& workspace,
                                            const std::optional<std::string>& scope,
                                            bool every_row) {
  Findings found;
  KESTL_TRY_ASSIGN(
      const std::size_t rels,
      link::inspect_links(workspace, scope, [&](const repo::ManagedFile& file, LinkState state) {
        found.add(state);
        if (every_row || state != LinkState::linked) {
          found.rows.push_back({file.profile, file.rel, state});
        }
      }));
  if (rels == 0) {
    return std::optional<Findings>();
  }
  return std::optional<Findings>(std::move(found));
}

}  // namespace

Result<void> run_status(const repo::Repo& repo, const StatusCommand& command) {
  link::Workspace workspace(repo);
  std::optional<std::string> scope;
  if (command.profile) {
    KESTL_TRY_ASSIGN(const repo::Storage storage, repo::parse_profile_option(*command.profile));
    scope = storage.name();
  }
  KESTL_TRY_ASSIGN(const std::optional<Findings> found,
                   check_links(workspace, scope, command.json || command.all));
  if (!found) {
    ui::print_info("No managed files. Run `kestl add <file>` to start.");
    return {};
  }
  if (found->total() == 0) {
    ui::print_info(scope ? "No managed files for the specified profile."
                         : "No managed files for the active profile. Use --profile to inspect "
                           "another profile.");
    return {};
  }
  const ui::Appearance look = ui::current_appearance();
  if (command.json) {
    KESTL_TRY_ASSIGN(const std::string listing, json_view(found->rows));
    show(listing, command.less);
  } else if (command.counter) {
    show(counter_view(*found), command.less);
  } else if (command.all) {
    show(table_view(*found, look), command.less);
  } else {
    show(default_view(*found, look), command.less);
    if (found->has_problem()) {
      return Error("Status check found problems");
    }
  }
  return {};
}

}  // namespace kestl::commands
