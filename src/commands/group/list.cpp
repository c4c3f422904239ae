/*
 * Lists every group as its name in bold green with its member count, followed by each member
 * indented by two spaces; an empty store gets a dim hint instead.
 */
#include <string>

#include "commands/group/group.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"

namespace kestl::commands::group {

Result<void> run_list(const repo::Repo& repo, const GroupCommand::List&) {
  KESTL_TRY_ASSIGN(const repo::Groups groups, repo::load_groups(repo));
  if (groups.groups.empty()) {
    ui::write_out(
        ui::style("No groups defined.", ui::k_dim) + "\n" +
        ui::style("Create one with: kestl group create <name> --files <paths...>", ui::k_dim) +
        "\n");
    return {};
  }
  std::string out;
  // Groups and members appear in the order the containers iterate them.
  for (const auto& [name, members] : groups.groups) {
    out += ui::style_bold(name, ui::k_green) + " (" + std::to_string(members.size()) + ")\n";
    for (const std::string& member : members) {
      out += "  " + member + "\n";
    }
  }
  // The whole listing is built first and then written with a single call.
  ui::write_out(out);
  return {};
}

}  // namespace kestl::commands::group
