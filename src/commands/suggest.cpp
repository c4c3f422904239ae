/*
 * Suggests well-known dotfiles and configuration directories under HOME that exist but are not yet
 * managed. run_suggest scans the repository into a list of HOME-relative managed paths,
 * find_suggestions checks both fixed tables against that list, and report prints one bold-labelled
 * line per category. Categories come out in std::map key order, so alphabetically rather than in
 * table order.
 */
#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "commands/handlers.hpp"
#include "repo/paths.hpp"
#include "repo/scan.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"
#include "util/fs.hpp"

namespace kestl::commands {
namespace {

namespace stdfs = std::filesystem;

// One table row: the label the report groups it under, and the path tested for existence under
// HOME.
struct Known {
  std::string_view category;
  std::string_view path;  // relative to HOME
};

// Well-known single files: suggested unless managed themselves.
constexpr auto k_known_files = std::to_array<Known>({
    {"Shell", ".bashrc"},
    {"Shell", ".zshrc"},
    {"Shell", ".bash_profile"},
    {"Shell", ".profile"},
    {"Shell", ".zshenv"},
    {"Editor", ".vimrc"},
    {"Editor", ".editorconfig"},
    {"Git", ".gitconfig"},
    {"Git", ".gitignore_global"},
    {"Terminal", ".tmux.conf"},
    {"Terminal", ".inputrc"},
    {"Tools", ".fzf.zsh"},
    {"Tools", ".ripgreprc"},
    {"Tools", ".fdignore"},
});

// Well-known directories: suggested unless they or anything below them is managed.
constexpr auto k_known_directories = std::to_array<Known>({
    {"Editor", ".config/nvim"},
    {"Editor", ".vscode"},
    {"Terminal", ".config/alacritty"},
    {"Terminal", ".config/kitty"},
    {"Terminal", ".config/wezterm"},
    {"Terminal", ".config/foot"},
    {"Shell", ".config/fish"},
    {"Shell", ".config/zsh"},
    {"Tools", ".config/rofi"},
    {"Tools", ".config/dunst"},
    {"Tools", ".config/hypr"},
    {"Tools", ".config/sway"},
    {"Tools", ".config/i3"},
    {"DE", ".config/gtk-3.0"},
    {"DE", ".config/qt5ct"},
    {"DE", ".config/electron-flags.conf"},
});

// Width of the bold category field, its colon and fill spaces included.
constexpr std::size_t k_category_width = 14;

// The suggestions by category; within one, files before directories, each in table order.
using Suggestions = std::map<std::string, std::vector<std::string>>;

Suggestions find_suggestions(const stdfs::path& home, const std::vector<std::string>& managed) {
  Suggestions found;
  // Records known.path under its category only when it exists under home and no managed path
  // satisfies is_managed. The predicate is passed in so files and directories can use different
  // matching rules.
  const auto suggest_unless = [&](const Known& known, auto is_managed) {
    if (fs::exists(home / known.path) && std::none_of(managed.begin(), managed.end(), is_managed)) {
      found[std::string(known.category)].emplace_back(known.path);
    }
  };
  for (const Known& known : k_known_files) {
    // A file counts as managed only when a managed path matches it exactly.
    suggest_unless(known, [&](const std::string& rel) { return rel == known.path; });
  }
  for (const Known& known : k_known_directories) {
    // A directory counts as managed when any managed path starts with it, so managing one file
    // inside .config/nvim hides the whole directory.
    suggest_unless(known,
                   [&](const std::string& rel) { return repo::path_starts_with(rel, known.path); });
  }
  return found;
}

std::string report(const Suggestions& suggestions) {
  std::string out = ui::style("Suggested files in $HOME:", ui::k_bold) + "\n\n";
  for (const auto& [category, paths] : suggestions) {
    std::string field = category + ":";
    // Pads to 14 characters: "Shell:" gains 8 spaces. A longer label keeps its length, because max
    // never lets resize shrink it.
    field.resize(std::max(field.size(), k_category_width), ' ');
    out += "  " + ui::style(field, ui::k_bold) + " ";
    for (std::size_t i = 0; i < paths.size(); ++i) {
      out += (i == 0 ? "" : ", ") + ui::style(paths[i], ui::k_cyan);
    }
    out += "\n";
  }
  return out + "\n" + ui::style("Run `kestl add <file>` to manage them.", ui::k_dim) + "\n";
}

}  // namespace

Result<void> run_suggest(const repo::Repo& repo, const SuggestCommand& /*command*/) {
  // A failed scan ends the command with its error before anything is printed.
  KESTL_TRY_ASSIGN(const std::vector<repo::ManagedFile> scanned, repo::scan_repository(repo.root));
  std::vector<std::string> managed;
  managed.reserve(scanned.size());
  for (const repo::ManagedFile& file : scanned) {
    managed.push_back(file.rel);
  }
  const Suggestions suggestions = find_suggestions(repo.home, managed);
  // An empty map means no table entry was both present and unmanaged.
  if (suggestions.empty()) {
    ui::write_out(ui::style("No suggestions. Everything looks managed!", ui::k_green) + "\n");
    return {};
  }
  ui::write_out(report(suggestions));
  return {};
}

}  // namespace kestl::commands
