/*
 * Turns the grammar's ParsedCommand into the matching commands::Command struct, copying values as
 * parsed. A static table maps the first word of the path to a builder lambda. For secret, exclude,
 * group and profile, the builder hands off to a helper that picks the struct by the second word.
 * restore and unlink share one template, as do profile add and profile mv, because their structs
 * derive from a common base.
 */
#include "cli/to_command.hpp"

#include <functional>
#include <map>
#include <string>

namespace kestl::cli {
namespace {

using commands::Command;

// T must derive from TargetsCommand: the template assigns its six fields by name, so
// RestoreCommand and UnlinkCommand are filled identically.
template <class T>
T targets_command(const ParsedCommand& p) {
  T c;
  c.targets = p.all("TARGETS");
  c.profile = p.value("profile");
  c.all = p.flag("all");
  c.dry_run = p.flag("dry-run");
  c.quiet = p.flag("quiet");
  c.force = p.flag("force");
  return c;
}

// Fills a ProfileCommand::Transfer base. FROM and to default to an empty string when absent, so a
// missing one reaches the handler as "" rather than nullopt.
template <class T>
T transfer_command(const ParsedCommand& p) {
  T c;
  c.files = p.all("files");
  c.from = p.value("FROM").value_or("");
  c.to = p.value("to").value_or("");
  return c;
}

// Returns the second word of the path, the sub-command. at() throws std::out_of_range if the path
// has only one word, and run's catch reports that as an internal error.
const std::string& sub(const ParsedCommand& p) {
  return p.path.at(1);
}

// Checks the sub-command words in turn. Any word not matched earlier yields Decrypt, so this
// relies on the grammar admitting only these five.
commands::SecretCommand secret(const ParsedCommand& p) {
  using S = commands::SecretCommand;
  const std::string& name = sub(p);
  if (name == "add") {
    return {S::Add{p.value("FILE").value_or("")}};
  }
  if (name == "rm") {
    return {S::Rm{p.value("FILE").value_or("")}};
  }
  if (name == "list") {
    return {S::List{}};
  }
  if (name == "encrypt") {
    return {S::Encrypt{}};
  }
  return {S::Decrypt{}};
}

// Same pattern: add and rm carry the PATTERN argument, and anything else becomes List.
commands::ExcludeCommand exclude(const ParsedCommand& p) {
  using E = commands::ExcludeCommand;
  const std::string& name = sub(p);
  if (name == "add") {
    return {E::Add{p.value("PATTERN").value_or("")}};
  }
  if (name == "rm") {
    return {E::Rm{p.value("PATTERN").value_or("")}};
  }
  return {E::List{}};
}

commands::GroupCommand group(const ParsedCommand& p) {
  using G = commands::GroupCommand;
  const std::string& name = sub(p);
  // Read once before branching, so every branch that takes a name shares it. rename ignores it and
  // reads FROM and TO as optionals instead.
  const std::string group_name = p.value("NAME").value_or("");
  if (name == "create") {
    return {G::Create{group_name, p.all("files")}};
  }
  if (name == "add") {
    return {G::Add{group_name, p.all("files")}};
  }
  if (name == "rm") {
    return {G::Rm{group_name, p.all("files")}};
  }
  if (name == "delete") {
    return {G::Delete{group_name}};
  }
  if (name == "rename") {
    return {G::Rename{p.value("FROM"), p.value("TO")}};
  }
  if (name == "list") {
    return {G::List{}};
  }
  if (name == "apply") {
    return {G::Apply{group_name}};
  }
  // The fall-through case: any word other than the seven above gives Unlink.
  return {G::Unlink{group_name}};
}

// Ten sub-commands. add and mv go through transfer_command, and migrate is what any unmatched word
// gives.
commands::ProfileCommand profile(const ParsedCommand& p) {
  using P = commands::ProfileCommand;
  const std::string& name = sub(p);
  if (name == "create") {
    return {P::Create{p.value("NAME").value_or(""), p.value("description")}};
  }
  if (name == "add") {
    return {transfer_command<P::Add>(p)};
  }
  if (name == "mv") {
    return {transfer_command<P::Mv>(p)};
  }
  if (name == "del") {
    return {P::Del{p.value("NAME").value_or("")}};
  }
  if (name == "rename") {
    return {P::Rename{p.value("FROM"), p.value("TO"), p.value("description")}};
  }
  if (name == "list") {
    // Arguments are in the order List declares its fields: long_view, less, name.
    return {P::List{p.flag("long"), p.flag("less"), p.value("NAME")}};
  }
  if (name == "set") {
    return {P::Set{p.value("NAME").value_or("")}};
  }
  if (name == "unset") {
    return {P::Unset{}};
  }
  if (name == "current") {
    return {P::Current{}};
  }
  return {P::Migrate{p.flag("dry-run")}};
}

using Builder = std::function<Command(const ParsedCommand&)>;

// Built once on first call as a function-local static, whose initialisation C++ makes thread-safe,
// and reused afterwards. Each key is a command word as it appears first in ParsedCommand::path; a
// word missing here makes to_command throw.
const std::map<std::string, Builder>& builders() {
  static const std::map<std::string, Builder> table = {
      {"init",
       [](const ParsedCommand& p) -> Command {
         // Aggregate initialisation fills fields in declaration order: repo, no_git, quiet, force.
         // Reordering InitCommand's members without reordering these would silently put flags into
         // the wrong fields, since all three after repo are bool.
         return commands::InitCommand{p.value("repo"), p.flag("no-git"), p.flag("quiet"),
                                      p.flag("force")};
       }},
      {"add",
       [](const ParsedCommand& p) -> Command {
         return commands::AddCommand{p.all("PATHS"),   p.value("profile"), p.flag("dry-run"),
                                     p.flag("nolink"), p.flag("quiet"),    p.flag("force")};
       }},
      {"restore",
       [](const ParsedCommand& p) -> Command {
         return targets_command<commands::RestoreCommand>(p);
       }},
      {"unlink",
       [](const ParsedCommand& p) -> Command {
         return targets_command<commands::UnlinkCommand>(p);
       }},
      {"list",
       [](const ParsedCommand& p) -> Command {
         // These are positional in member order: tree, long_view, source, export_file,
         // import_file, less, profile. So the export and import values land in the two *_file
         // fields.
         return commands::ListCommand{p.flag("tree"),    p.flag("long"),    p.flag("source"),
                                      p.value("export"), p.value("import"), p.flag("less"),
                                      p.value("profile")};
       }},
      {"apply",
       [](const ParsedCommand& p) -> Command {
         return commands::ApplyCommand{p.flag("check"), p.flag("dry-run"), p.flag("verbose"),
                                       p.flag("quiet"), p.flag("force")};
       }},
      {"repo",
       [](const ParsedCommand&) -> Command {
         // repo and git each have a single action, so the path's second word isn't read.
         return commands::RepoCommand{commands::RepoCommand::Path{}};
       }},
      {"cat",
       [](const ParsedCommand& p) -> Command {
         return commands::CatCommand{p.value("TARGET"), p.flag("less"), p.value("profile")};
       }},
      {"clean",
       [](const ParsedCommand& p) -> Command {
         return commands::CleanCommand{p.flag("dry-run"), p.flag("quiet")};
       }},
      {"completions",
       [](const ParsedCommand& p) -> Command {
         return commands::CompletionsCommand{p.value("SHELL").value_or("")};
       }},
      {"status",
       [](const ParsedCommand& p) -> Command {
         return commands::StatusCommand{p.flag("all"), p.flag("json"), p.flag("counter"),
                                        p.flag("less"), p.value("profile")};
       }},
      {"doctor", [](const ParsedCommand&) -> Command { return commands::DoctorCommand{}; }},
      {"edit",
       [](const ParsedCommand& p) -> Command {
         return commands::EditCommand{p.value("TARGET"), p.value("profile")};
       }},
      {"secret", [](const ParsedCommand& p) -> Command { return secret(p); }},
      {"info",
       [](const ParsedCommand& p) -> Command {
         using I = commands::InfoCommand;
         // Any sub-command other than license gives Credits.
         if (sub(p) == "license") {
           return I{I::License{}};
         }
         return I{I::Credits{}};
       }},
      {"git",
       [](const ParsedCommand&) -> Command {
         return commands::GitCommand{commands::GitCommand::Status{}};
       }},
      {"del",
       [](const ParsedCommand& p) -> Command {
         // Seven values in DelCommand's member order; target and profile stay optional as parsed.
         return commands::DelCommand{p.value("TARGET"), p.value("profile"), p.flag("all"),
                                     p.flag("dry-run"), p.flag("quiet"),    p.flag("force"),
                                     p.flag("purge")};
       }},
      {"sync",
       [](const ParsedCommand& p) -> Command {
         return commands::SyncCommand{p.flag("dry-run"), p.flag("quiet"), p.flag("force")};
       }},
      {"import",
       [](const ParsedCommand& p) -> Command {
         return commands::ImportCommand{p.value("URL").value_or(""), p.value("DEST"),
                                        p.flag("force"), p.flag("quiet"), p.flag("dry-run")};
       }},
      {"mv",
       [](const ParsedCommand& p) -> Command {
         return commands::MvCommand{p.value("SOURCE"), p.value("DEST"), p.flag("dry-run"),
                                    p.flag("quiet")};
       }},
      {"exclude", [](const ParsedCommand& p) -> Command { return exclude(p); }},
      {"open", [](const ParsedCommand&) -> Command { return commands::OpenCommand{}; }},
      {"stats", [](const ParsedCommand&) -> Command { return commands::StatsCommand{}; }},
      {"backup",
       [](const ParsedCommand& p) -> Command {
         return commands::BackupCommand{p.value("output")};
       }},
      {"suggest", [](const ParsedCommand&) -> Command { return commands::SuggestCommand{}; }},
      {"snapshot",
       [](const ParsedCommand& p) -> Command {
         return commands::SnapshotCommand{p.value("output")};
       }},
      {"source-path",
       [](const ParsedCommand& p) -> Command {
         return commands::SourcePathCommand{p.value("TARGET").value_or(""), p.value("profile")};
       }},
      {"group", [](const ParsedCommand& p) -> Command { return group(p); }},
      {"profile", [](const ParsedCommand& p) -> Command { return profile(p); }},
  };
  return table;
}

}  // namespace

// The first path word picks the builder, which receives the whole ParsedCommand. at() throws
// std::out_of_range both for an empty path and for a word the table lacks.
Command to_command(const ParsedCommand& parsed) {
  return builders().at(parsed.path.at(0))(parsed);
}

}  // namespace kestl::cli
