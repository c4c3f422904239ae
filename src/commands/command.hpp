/*
 * Defines the value each command line becomes. Command is a variant with one struct per command
 * word, and commands that take a sub-command hold a variant of nested structs in action. The
 * dispatcher reads repo_need, always from the outer struct, and changes(), from the outer struct
 * or, where there is an action, from the chosen nested struct. The three k_no_repo commands (init,
 * completions and import) define no changes(). Because Command lists InitCommand first, a
 * default-constructed Command holds an empty InitCommand.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// One struct per command word, carrying exactly what the command line parsed.
// Fields follow the option names (--dry-run → dry_run); nothing here is validated.
// Each struct names its word (and each sub-command struct its own), says what it needs
// from the repository, and whether a run changes HOME or the repository (changes()); the
// dispatcher sees to the first and runs changing commands one at a time.
namespace kestl::commands {

// What a command needs from the repository before its handler runs.
struct RepoNeed {
  // The levels are ordered: each asks for everything the one before it does, and more.
  enum class Level {
    none,      // no repository at all: the handler takes only its command
    opened,    // the configuration loaded and the root known; the root need not exist
    existing,  // opened, and the root must exist (following links)
  };
  // How a missing root is told: a warning or an information line (the command then
  // succeeds without running), or an error.
  enum class Report { warning, info, error };

  // A RepoNeed that names only a level, such as k_no_repo, gets these defaults: an error report
  // with empty text.
  Level level = Level::opened;
  Report report = Report::error;
  // Left empty in k_no_repo and k_opened_repo, whose levels never require the root to exist.
  std::string_view text{};        // what is told; "{root}" stands for the repository root
  // Among the commands declared below, only DelCommand sets this.
  bool only_with_target = false;  // the root must exist only when a target is given
};

// Named needs shared by several commands below; RepoCommand and DelCommand spell out their own.
inline constexpr RepoNeed k_no_repo{.level = RepoNeed::Level::none};
inline constexpr RepoNeed k_opened_repo{.level = RepoNeed::Level::opened};
// Used by apply, status and source-path. A missing root gives a warning, and the command ends in
// success without its handler running.
inline constexpr RepoNeed k_warn_when_missing{
    .level = RepoNeed::Level::existing,
    .report = RepoNeed::Report::warning,
    .text = "Repository not initialized. Run `kestl init` first."};
// Same text as the warning, told as an information line instead; list uses it.
inline constexpr RepoNeed k_inform_when_missing{.level = RepoNeed::Level::existing,
                                                .report = RepoNeed::Report::info,
                                                .text = k_warn_when_missing.text};

// No changes(), like the other two k_no_repo commands.
struct InitCommand {
  static constexpr std::string_view word = "init";
  static constexpr RepoNeed repo_need = k_no_repo;
  // nullopt when no repository location was given on the command line.
  std::optional<std::string> repo;
  bool no_git = false;
  bool quiet = false;
  bool force = false;
  // The defaulted == on every struct lets two parsed commands be compared member by member.
  bool operator==(const InitCommand&) const = default;
};

struct AddCommand {
  static constexpr std::string_view word = "add";
  // A dry run changes nothing, so `kestl add --dry-run x` gives false here and true without the
  // flag.
  bool changes() const { return !dry_run; }
  static constexpr RepoNeed repo_need = k_opened_repo;
  // Empty means no paths were typed; run_add then asks the picker for one file.
  std::vector<std::string> paths;
  std::optional<std::string> profile;
  bool dry_run = false;
  // When set, run_add skips the relink that otherwise follows a stored file.
  bool nolink = false;
  bool quiet = false;
  bool force = false;
  bool operator==(const AddCommand&) const = default;
};

// Shared shape of restore and unlink.
struct TargetsCommand {
  // Has no word or repo_need of its own and is not in Command; only RestoreCommand and
  // UnlinkCommand use it, through inheritance.
  std::vector<std::string> targets;
  std::optional<std::string> profile;
  bool all = false;
  bool dry_run = false;
  bool quiet = false;
  bool force = false;
  bool operator==(const TargetsCommand&) const = default;
};
// Restore and unlink differ only in their word; both change unless dry_run is set.
struct RestoreCommand : TargetsCommand {
  static constexpr std::string_view word = "restore";
  bool changes() const { return !dry_run; }
  static constexpr RepoNeed repo_need = k_opened_repo;
  // A derived struct's defaulted == compares its TargetsCommand base first, which needs the base's
  // own defaulted ==.
  bool operator==(const RestoreCommand&) const = default;
};
struct UnlinkCommand : TargetsCommand {
  static constexpr std::string_view word = "unlink";
  bool changes() const { return !dry_run; }
  static constexpr RepoNeed repo_need = k_opened_repo;
  bool operator==(const UnlinkCommand&) const = default;
};

struct ListCommand {
  static constexpr std::string_view word = "list";
  // Only an import writes. With just export_file set this gives false, and with import_file set
  // and dry_run true it gives false as well.
  bool changes() const { return import_file.has_value() && !dry_run; }
  static constexpr RepoNeed repo_need = k_inform_when_missing;
  bool tree = false;
  // Cannot be named long, a C++ keyword; to_command fills it from the "long" flag.
  bool long_view = false;
  bool source = false;
  std::optional<std::string> export_file;
  std::optional<std::string> import_file;
  bool less = false;
  std::optional<std::string> profile;
  bool dry_run = false;  // with import_file
  bool operator==(const ListCommand&) const = default;
};

struct ApplyCommand {
  static constexpr std::string_view word = "apply";
  // Either check or dry_run alone makes the run read-only.
  bool changes() const { return !check && !dry_run; }
  static constexpr RepoNeed repo_need = k_warn_when_missing;
  bool check = false;
  bool dry_run = false;
  bool verbose = false;
  bool quiet = false;
  bool force = false;
  bool operator==(const ApplyCommand&) const = default;
};

struct RepoCommand {
  static constexpr std::string_view word = "repo";
  // The only need here whose text names the root. A missing root fails the command.
  static constexpr RepoNeed repo_need{
      .level = RepoNeed::Level::existing,
      .report = RepoNeed::Report::error,
      .text = "Repository not found: {root}\n\nInitialize it with:\n  kestl init"};
  // The sole sub-command. The one-alternative variant lets repo be handled through action, like
  // secret or group.
  struct Path {
    static constexpr std::string_view word = "path";
    bool changes() const { return false; }
    bool operator==(const Path&) const = default;
  };
  std::variant<Path> action;
  bool operator==(const RepoCommand&) const = default;
};

struct CatCommand {
  static constexpr std::string_view word = "cat";
  bool changes() const { return false; }
  static constexpr RepoNeed repo_need = k_opened_repo;
  std::optional<std::string> target;
  bool less = false;
  std::optional<std::string> profile;
  bool operator==(const CatCommand&) const = default;
};

struct CleanCommand {
  static constexpr std::string_view word = "clean";
  bool changes() const { return !dry_run; }
  static constexpr RepoNeed repo_need = k_opened_repo;
  // With dry_run, clean only records what it would remove and reports "Would remove:", and
  // changes() is false.
  bool dry_run = false;
  bool quiet = false;
  bool operator==(const CleanCommand&) const = default;
};

struct CompletionsCommand {
  static constexpr std::string_view word = "completions";
  static constexpr RepoNeed repo_need = k_no_repo;
  // A plain string: to_command stores "" when no shell was parsed.
  std::string shell;
  bool operator==(const CompletionsCommand&) const = default;
};

// Read-only, and a missing root is told as a warning, as for apply.
struct StatusCommand {
  static constexpr std::string_view word = "status";
  bool changes() const { return false; }
  static constexpr RepoNeed repo_need = k_warn_when_missing;
  bool all = false;
  bool json = false;
  bool counter = false;
  bool less = false;
  std::optional<std::string> profile;
  bool operator==(const StatusCommand&) const = default;
};

struct DoctorCommand {
  static constexpr std::string_view word = "doctor";
  bool changes() const { return false; }
  static constexpr RepoNeed repo_need = k_opened_repo;
  bool operator==(const DoctorCommand&) const = default;
};

struct EditCommand {
  static constexpr std::string_view word = "edit";
  bool changes() const { return false; }
  static constexpr RepoNeed repo_need = k_opened_repo;
  std::optional<std::string> target;
  std::optional<std::string> profile;
  bool operator==(const EditCommand&) const = default;
};

struct SecretCommand {
  static constexpr std::string_view word = "secret";
  static constexpr RepoNeed repo_need = k_opened_repo;
  struct Add {
    static constexpr std::string_view word = "add";
    bool changes() const { return true; }
    std::string file;
    bool operator==(const Add&) const = default;
  };
  struct Rm {
    static constexpr std::string_view word = "rm";
    bool changes() const { return true; }
    std::string file;
    bool operator==(const Rm&) const = default;
  };
  struct List {
    static constexpr std::string_view word = "list";
    bool changes() const { return false; }
    bool operator==(const List&) const = default;
  };
  struct Encrypt {
    static constexpr std::string_view word = "encrypt";
    bool changes() const { return true; }
    bool operator==(const Encrypt&) const = default;
  };
  struct Decrypt {
    static constexpr std::string_view word = "decrypt";
    bool changes() const { return true; }
    bool operator==(const Decrypt&) const = default;
  };
  // The chosen alternative is the sub-command, and its changes() decides, since SecretCommand has
  // none. Only List is read-only.
  std::variant<Add, Rm, List, Encrypt, Decrypt> action;
  bool operator==(const SecretCommand&) const = default;
};

struct InfoCommand {
  static constexpr std::string_view word = "info";
  static constexpr RepoNeed repo_need = k_opened_repo;
  struct License {
    static constexpr std::string_view word = "license";
    bool changes() const { return false; }
    bool operator==(const License&) const = default;
  };
  struct Credits {
    static constexpr std::string_view word = "credits";
    bool changes() const { return false; }
    bool operator==(const Credits&) const = default;
  };
  // Both info sub-commands are read-only.
  std::variant<License, Credits> action;
  bool operator==(const InfoCommand&) const = default;
};

struct GitCommand {
  static constexpr std::string_view word = "git";
  static constexpr RepoNeed repo_need = k_opened_repo;
  struct Status {
    static constexpr std::string_view word = "status";
    bool changes() const { return false; }
    bool operator==(const Status&) const = default;
  };
  // One action; to_command always builds Status.
  std::variant<Status> action;
  bool operator==(const GitCommand&) const = default;
};

struct DelCommand {
  static constexpr std::string_view word = "del";
  bool changes() const { return !dry_run; }
  // A missing repository matters only when a target is given.
  static constexpr RepoNeed repo_need{.level = RepoNeed::Level::existing,
                                      .report = RepoNeed::Report::error,
                                      .text = "Repository not found. Run `kestl init`",
                                      .only_with_target = true};
  // nullopt is the one case where a missing root is not an error, through only_with_target. `kestl
  // del` alone passes the check, while `kestl del x` with no root fails.
  std::optional<std::string> target;
  std::optional<std::string> profile;
  bool all = false;
  bool dry_run = false;
  bool quiet = false;
  bool force = false;
  bool purge = false;
  bool operator==(const DelCommand&) const = default;
};

struct SyncCommand {
  static constexpr std::string_view word = "sync";
  bool changes() const { return !dry_run; }
  // sync refuses a missing root itself, after the git settings are checked.
  static constexpr RepoNeed repo_need = k_opened_repo;
  bool dry_run = false;
  bool quiet = false;
  bool force = false;
  bool operator==(const SyncCommand&) const = default;
};

struct ImportCommand {
  static constexpr std::string_view word = "import";
  // No repository is opened. dest stays optional, while url becomes "" when absent.
  static constexpr RepoNeed repo_need = k_no_repo;
  std::string url;
  std::optional<std::string> dest;
  bool force = false;
  bool quiet = false;
  bool dry_run = false;
  bool operator==(const ImportCommand&) const = default;
};

struct MvCommand {
  static constexpr std::string_view word = "mv";
  bool changes() const { return !dry_run; }
  static constexpr RepoNeed repo_need = k_opened_repo;
  // Both optional, copied from the SOURCE and DEST values as parsed.
  std::optional<std::string> source;
  std::optional<std::string> dest;
  bool dry_run = false;
  bool quiet = false;
  bool operator==(const MvCommand&) const = default;
};

struct ExcludeCommand {
  static constexpr std::string_view word = "exclude";
  static constexpr RepoNeed repo_need = k_opened_repo;
  struct Add {
    static constexpr std::string_view word = "add";
    bool changes() const { return true; }
    std::string pattern;
    bool operator==(const Add&) const = default;
  };
  struct Rm {
    static constexpr std::string_view word = "rm";
    bool changes() const { return true; }
    std::string pattern;
    bool operator==(const Rm&) const = default;
  };
  struct List {
    static constexpr std::string_view word = "list";
    bool changes() const { return false; }
    bool operator==(const List&) const = default;
  };
  // add and rm count as changing; list does not.
  std::variant<Add, Rm, List> action;
  bool operator==(const ExcludeCommand&) const = default;
};

struct OpenCommand {
  static constexpr std::string_view word = "open";
  bool changes() const { return false; }
  static constexpr RepoNeed repo_need = k_opened_repo;
  bool operator==(const OpenCommand&) const = default;
};
struct StatsCommand {
  static constexpr std::string_view word = "stats";
  bool changes() const { return false; }
  static constexpr RepoNeed repo_need = k_opened_repo;
  bool operator==(const StatsCommand&) const = default;
};

struct BackupCommand {
  static constexpr std::string_view word = "backup";
  bool changes() const { return false; }
  static constexpr RepoNeed repo_need = k_opened_repo;
  // nullopt means run_backup writes HOME/.dotfiles-backup-{date}.tar.gz.
  std::optional<std::string> output;
  bool operator==(const BackupCommand&) const = default;
};

struct SuggestCommand {
  static constexpr std::string_view word = "suggest";
  bool changes() const { return false; }
  static constexpr RepoNeed repo_need = k_opened_repo;
  bool operator==(const SuggestCommand&) const = default;
};

struct SnapshotCommand {
  static constexpr std::string_view word = "snapshot";
  bool changes() const { return false; }
  static constexpr RepoNeed repo_need = k_opened_repo;
  std::optional<std::string> output;
  bool operator==(const SnapshotCommand&) const = default;
};

struct SourcePathCommand {
  static constexpr std::string_view word = "source-path";
  bool changes() const { return false; }
  static constexpr RepoNeed repo_need = k_warn_when_missing;
  // A plain string rather than optional: to_command gives "" when the target is absent.
  std::string target;
  std::optional<std::string> profile;
  bool operator==(const SourcePathCommand&) const = default;
};

struct GroupCommand {
  static constexpr std::string_view word = "group";
  static constexpr RepoNeed repo_need = k_opened_repo;
  struct Create {
    static constexpr std::string_view word = "create";
    bool changes() const { return true; }
    std::string name;
    std::vector<std::string> files;
    bool operator==(const Create&) const = default;
  };
  struct Add {
    static constexpr std::string_view word = "add";
    bool changes() const { return true; }
    std::string name;
    std::vector<std::string> files;
    bool operator==(const Add&) const = default;
  };
  struct Rm {
    static constexpr std::string_view word = "rm";
    bool changes() const { return true; }
    std::string name;
    std::vector<std::string> files;
    bool operator==(const Rm&) const = default;
  };
  struct Delete {
    static constexpr std::string_view word = "delete";
    bool changes() const { return true; }
    std::string name;
    bool operator==(const Delete&) const = default;
  };
  struct Rename {
    static constexpr std::string_view word = "rename";
    bool changes() const { return true; }
    // Optional, unlike the name in the other group sub-commands; to_command reads them straight
    // from FROM and TO.
    std::optional<std::string> from;
    std::optional<std::string> to;
    bool operator==(const Rename&) const = default;
  };
  struct List {
    static constexpr std::string_view word = "list";
    bool changes() const { return false; }
    bool operator==(const List&) const = default;
  };
  struct Apply {
    static constexpr std::string_view word = "apply";
    bool changes() const { return !dry_run; }
    std::string name;
    bool dry_run = false;
    bool operator==(const Apply&) const = default;
  };
  struct Unlink {
    static constexpr std::string_view word = "unlink";
    bool changes() const { return !dry_run; }
    std::string name;
    bool dry_run = false;
    bool operator==(const Unlink&) const = default;
  };
  // Every group sub-command except list counts as changing, and apply and unlink do not on a dry
  // run.
  std::variant<Create, Add, Rm, Delete, Rename, List, Apply, Unlink> action;
  bool operator==(const GroupCommand&) const = default;
};

struct ProfileCommand {
  static constexpr std::string_view word = "profile";
  static constexpr RepoNeed repo_need = k_opened_repo;
  struct Create {
    static constexpr std::string_view word = "create";
    bool changes() const { return true; }
    std::string name;
    std::optional<std::string> description;
    bool operator==(const Create&) const = default;
  };
  // Shared shape of `profile add` (copy) and `profile mv` (move).
  struct Transfer {
    // Not a sub-command itself: it has no word or changes(), only the fields Add and Mv share.
    std::vector<std::string> files;
    // "" when the argument was absent, as transfer_command sets it.
    std::string from;
    std::string to;
    bool dry_run = false;
    bool operator==(const Transfer&) const = default;
  };
  struct Add : Transfer {
    static constexpr std::string_view word = "add";
    bool changes() const { return !dry_run; }
    bool operator==(const Add&) const = default;
  };
  struct Mv : Transfer {
    static constexpr std::string_view word = "mv";
    bool changes() const { return !dry_run; }
    bool operator==(const Mv&) const = default;
  };
  struct Del {
    static constexpr std::string_view word = "del";
    bool changes() const { return true; }
    std::string name;
    bool operator==(const Del&) const = default;
  };
  struct Rename {
    static constexpr std::string_view word = "rename";
    bool changes() const { return true; }
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<std::string> description;
    bool operator==(const Rename&) const = default;
  };
  struct List {
    static constexpr std::string_view word = "list";
    bool changes() const { return false; }
    bool long_view = false;
    bool less = false;
    std::optional<std::string> name;
    bool operator==(const List&) const = default;
  };
  struct Set {
    static constexpr std::string_view word = "set";
    bool changes() const { return true; }
    std::string name;
    bool operator==(const Set&) const = default;
  };
  struct Unset {
    static constexpr std::string_view word = "unset";
    // Counts as changing, though it carries nothing.
    bool changes() const { return true; }
    bool operator==(const Unset&) const = default;
  };
  struct Current {
    static constexpr std::string_view word = "current";
    bool changes() const { return false; }
    bool operator==(const Current&) const = default;
  };
  struct Migrate {
    static constexpr std::string_view word = "migrate";
    bool changes() const { return !dry_run; }
    bool dry_run = false;
    bool operator==(const Migrate&) const = default;
  };
  // Ten alternatives; a default-constructed ProfileCommand holds an empty Create, the first.
  std::variant<Create, Add, Mv, Del, Rename, List, Set, Unset, Current, Migrate> action;
  bool operator==(const ProfileCommand&) const = default;
};

// Every command word, in the order help lists them.
using Command =
    std::variant<InitCommand, AddCommand, RestoreCommand, UnlinkCommand, ListCommand, ApplyCommand,
                 RepoCommand, CatCommand, CleanCommand, CompletionsCommand, StatusCommand,
                 DoctorCommand, EditCommand, SecretCommand, InfoCommand, GitCommand, DelCommand,
                 SyncCommand, ImportCommand, MvCommand, ExcludeCommand, OpenCommand, StatsCommand,
                 BackupCommand, SuggestCommand, SnapshotCommand, SourcePathCommand, GroupCommand,
                 ProfileCommand>;

}  // namespace kestl::commands
