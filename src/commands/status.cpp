#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/handlers.hpp"
#include "link/primitives.hpp"
#include "repo/json_document.hpp"
#include "repo/paths.hpp"
#include "repo/profile_store.hpp"
#include "repo/scan.hpp"
#include "repo/targets.hpp"
#include "ui/pager.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"
#include "ui/progress.hpp"
#include "util/text.hpp"

namespace kestl::commands {
namespace {

namespace json = repo::json;
using link::LinkState;

// One inspected file. Its texts are made only for the rows a view shows: the default view of a
// large, healthy HOME shows none.
struct StatusRow {
  const repo::ManagedFile* file;
  LinkState status;

  std::string profile() const { return text::display_path(file->profile); }
  std::string filepath() const { return "~/" + text::display_path(file->rel); }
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

std::size_t count_of(const std::vector<StatusRow>& rows, LinkState state) {
  return static_cast<std::size_t>(std::count_if(
      rows.begin(), rows.end(), [state](const StatusRow& row) { return row.status == state; }));
}

bool has_problem(const std::vector<StatusRow>& rows) {
  return count_of(rows, LinkState::linked) != rows.size();
}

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

std::string counter_view(const std::vector<StatusRow>& rows) {
  return "Managed: " + std::to_string(rows.size()) +
         "\nLinked: " + std::to_string(count_of(rows, LinkState::linked)) +
         "\nMissing: " + std::to_string(count_of(rows, LinkState::missing_link)) +
         "\nBroken: " + std::to_string(count_of(rows, LinkState::broken_symlink)) +
         "\nNot symlink: " + std::to_string(count_of(rows, LinkState::not_a_symlink)) + "\n";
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

std::string table_view(const std::vector<StatusRow>& rows, const ui::Appearance& look) {
  struct Line {
    std::string profile;
    std::string filepath;
    LinkState status;
  };
  std::vector<Line> lines;
  std::size_t profile_width = 7;
  std::size_t path_width = 8;
  for (const StatusRow& row : rows) {
    lines.push_back({row.file->storage().listing_name(), row.filepath(), row.status});
    profile_width = std::max(profile_width, lines.back().profile.size());
    path_width = std::max(path_width, lines.back().filepath.size());
  }
  std::string out =
      padded("PROFILE", profile_width) + "  " + padded("FILEPATH", path_width) + "  STATUS\n";
  for (const Line& line : lines) {
    out += padded(line.profile, profile_width) + "  " + padded(line.filepath, path_width) + "  " +
           state_text(line.status, look, "") + "\n";
  }
  if (has_problem(rows)) {
    out += apply_hint(look);
  }
  return out;
}

std::string default_view(const std::vector<StatusRow>& rows, const ui::Appearance& look) {
  if (!has_problem(rows)) {
    return ui::paint(look.symbols.ok, ui::k_green, look.colour) + "All " +
           std::to_string(rows.size()) + " files linked correctly.\n\n" +
           ui::paint("run", ui::k_cyan, look.colour) +
           ": kestl list   (to see all tracked files)\n";
  }
  std::string out;
  for (const LinkState state : k_problems) {
    const std::size_t count = count_of(rows, state);
    if (count == 0) {
      continue;
    }
    if (!out.empty()) {
      out += "\n";
    }
    out += state_text(state, look, " (" + std::to_string(count) + ")") + "\n";
    for (const StatusRow& row : rows) {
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

// The row of every file the status is about: with `scope` only that storage's files, each checked
// against the variant the active profile uses, else the active profile's files. Rows keep the
// scan's order, which is by rel.
std::vector<StatusRow> check_links(const repo::Repo& repo,
                                   const std::vector<repo::ManagedFile>& files,
                                   const std::optional<std::string>& active,
                                   const std::optional<std::string>& scope) {
  std::vector<StatusRow> rows;
  ui::Progress progress("Checking", scope ? files.size() : repo::count_rels(files));
  auto add_row = [&](const repo::ManagedFile& file, std::string_view expected) {
    rows.push_back({&file, link::link_state(repo.home, file.rel, expected)});
  };
  if (scope) {
    for (const repo::ManagedFile& file : files) {
      progress.step(file.rel);
      if (file.profile == *scope) {
        add_row(file, repo::source_for(repo.root, active, file.rel).native());
      }
    }
    return rows;
  }
  // The visitor never fails.
  static_cast<void>(repo::for_each_rel(
      repo.root, active, files, [&](const std::string& rel, const repo::ManagedFile* effective) {
        progress.step(rel);
        if (effective) {
          add_row(*effective, effective->source);
        }
        return Result<void>();
      }));
  return rows;
}

}  // namespace

Result<void> run_status(const repo::Repo& repo, const StatusCommand& command) {
  std::optional<std::string> scope;
  if (command.profile) {
    scope = repo::Storage::parse(*command.profile).name();
  }
  KESTL_TRY_ASSIGN(const std::vector<repo::ManagedFile> files, repo::scan_repository(repo.root));
  if (files.empty()) {
    ui::print_info("No managed files. Run `kestl add <file>` to start.");
    return {};
  }
  KESTL_TRY_ASSIGN(const repo::Profiles store, repo::load_profiles(repo.root));
  const std::vector<StatusRow> rows = check_links(repo, files, store.active, scope);
  if (rows.empty()) {
    ui::print_info(scope ? "No managed files for the specified profile."
                         : "No managed files for the active profile. Use --profile to inspect "
                           "another profile.");
    return {};
  }
  const ui::Appearance look = ui::current_appearance();
  if (command.json) {
    KESTL_TRY_ASSIGN(const std::string listing, json_view(rows));
    show(listing, command.less);
  } else if (command.counter) {
    show(counter_view(rows), command.less);
  } else if (command.all) {
    show(table_view(rows, look), command.less);
  } else {
    show(default_view(rows, look), command.less);
    if (has_problem(rows)) {
      return Error("Status check found problems");
    }
  }
  return {};
}

}  // namespace kestl::commands
