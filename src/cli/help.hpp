#pragma once

#include <string>

#include "cli/grammar.hpp"

// The help pages and usage lines, written from the grammar so that they show exactly what the
// parser accepts.
namespace kestl::cli {

// The about text of the `help` sub-command every parent node has.
inline constexpr const char* k_help_command_about =
    "Print this message or the help of the given subcommand(s)";

// How help shows an argument: "<NAME>", "[NAME]..." for positionals; "-p, --profile <PROFILE>"
// or "    --all" for options and flags.
std::string positional_label(const ArgSpec& arg);
std::string option_label(const ArgSpec& arg);

// The usage line of `node`, e.g. "Usage: kestl profile add [OPTIONS] --to <TO> <FROM>".
// `command_path` is the full command as typed ("kestl profile add").
std::string render_usage(const CommandSpec& node, const std::string& command_path);

// The whole help page of `node`: description, usage, commands, arguments, options
// and the after-help text.
std::string render_help(const CommandSpec& node, const std::string& command_path, bool is_root);

}  // namespace kestl::cli
