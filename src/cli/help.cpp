/*
 * Turns grammar nodes into help text: a label for each argument, a usage line and whole pages.
 * render_help starts with the description and render_usage, then adds Commands, Arguments and
 * Options sections through render_section, which drops empty sections. Rows follow the grammar's
 * order, and the help entries are appended after the node's own.
 */
#include "cli/help.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "util/text.hpp"

namespace kestl::cli {

// Required gives angle brackets and optional gives square brackets; a repeatable FILES becomes
// "<FILES>..." or "[FILES]...".
std::string positional_label(const ArgSpec& arg) {
  if (arg.required) {
    return "<" + arg.value_name + ">" + (arg.multiple ? "..." : "");
  }
  return "[" + arg.value_name + "]" + (arg.multiple ? "..." : "");
}

std::string option_label(const ArgSpec& arg) {
  // Without a short name, four spaces take the place of "-x, " so that long names line up.
  std::string label = arg.short_name.empty() ? "    " : "-" + arg.short_name + ", ";
  label += "--" + arg.long_name;
  if (arg.kind == ArgKind::option) {
    label += " <" + arg.value_name + ">" + (arg.multiple ? "..." : "");
  }
  return label;
}

namespace {

// Two columns: labels padded to the widest one, then the help text.
std::string render_section(const std::string& title,
                           const std::vector<std::pair<std::string, std::string>>& rows) {
  // An empty section gives no title either, so a leaf's page has no "Commands:" heading.
  if (rows.empty()) {
    return {};
  }
  std::size_t width = 0;
  for (const auto& row : rows) {
    // Width is counted with text::code_points, not size(). Each row is padded to width + 2, so the
    // help texts start two columns after the widest label.
    width = std::max(width, text::code_points(row.first));
  }
  std::string out = "\n" + title + ":\n";
  for (const auto& [label, help] : rows) {
    out += "  " + label;
    out += std::string(width - text::code_points(label) + 2, ' ');
    out += help + "\n";
  }
  return out;
}

}  // namespace

std::string render_usage(const CommandSpec& node, const std::string& command_path) {
  std::string usage = "Usage: " + command_path;
  if (node.has_help_subcommand()) {
    return usage + " <COMMAND>";
  }
  usage += " [OPTIONS]";  // -h/--help at least
  std::string required_options;
  std::string positionals;
  for (const auto& arg : node.args) {
    if (arg.kind == ArgKind::positional) {
      positionals += " " + positional_label(arg);
    } else if (arg.required) {
      // Required options are written out even though [OPTIONS] also covers them, e.g. " --to
      // <TO>". Positionals come after all of them.
      required_options += " --" + arg.long_name + " <" + arg.value_name + ">";
    }
  }
  return usage + required_options + positionals;
}

std::string render_help(const CommandSpec& node, const std::string& command_path, bool is_root) {
  std::string out = (node.long_about.empty() ? node.about : node.long_about) + "\n\n";
  out += render_usage(node, command_path) + "\n";

  std::vector<std::pair<std::string, std::string>> commands;
  for (const auto& sub : node.subcommands) {
    commands.emplace_back(sub.name, sub.about);
  }
  // Only nodes with sub-commands list `help`, after their own sub-commands.
  if (node.has_help_subcommand()) {
    commands.emplace_back("help", k_help_command_about);
  }
  out += render_section("Commands", commands);

  std::vector<std::pair<std::string, std::string>> arguments;
  std::vector<std::pair<std::string, std::string>> options;
  for (const auto& arg : node.args) {
    if (arg.kind == ArgKind::positional) {
      arguments.emplace_back(positional_label(arg), arg.help);
    } else {
      options.emplace_back(option_label(arg), arg.help);
    }
  }
  // -h/--help follows the node's own options; -V/--version is only on the root page.
  options.emplace_back("-h, --help", "Print help");
  if (is_root) {
    options.emplace_back("-V, --version", "Print version");
  }
  out += render_section("Arguments", arguments);
  out += render_section("Options", options);
  if (!node.after_help.empty()) {
    out += "\n" + node.after_help;
  }
  return out;
}

}  // namespace kestl::cli
