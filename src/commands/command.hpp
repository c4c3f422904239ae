#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

// One struct per command word, carrying exactly what the command line parsed.
// Fields follow the option names (--dry-run → dry_run); nothing here is validated.
namespace kestl::commands {

struct InitCommand {
  std::optional<std::string> repo;
  bool no_git = false;
  bool quiet = false;
  bool force = false;
  bool operator==(const InitCommand&) const = default;
};

struct AddCommand {
  std::vector<std::string> paths;
  std::optional<std::string> profile;
  bool dry_run = false;
  bool nolink = false;
  bool quiet = false;
  bool force = false;
  bool operator==(const AddCommand&) const = default;
};

// Shared shape of restore and unlink.
struct TargetsCommand {
  std::vector<std::string> targets;
  std::optional<std::string> profile;
  bool all = false;
  bool dry_run = false;
  bool quiet = false;
  bool force = false;
  bool operator==(const TargetsCommand&) const = default;
};
struct RestoreCommand : TargetsCommand {
  bool operator==(const RestoreCommand&) const = default;
};
struct UnlinkCommand : TargetsCommand {
  bool operator==(const UnlinkCommand&) const = default;
};

struct ListCommand {
  bool tree = false;
  bool long_view = false;
  bool source = false;
  std::optional<std::string> export_file;
  std::optional<std::string> import_file;
  bool less = false;
  std::optional<std::string> profile;
  bool operator==(const ListCommand&) const = default;
};

struct ApplyCommand {
  bool check = false;
  bool dry_run = false;
  bool verbose = false;
  bool quiet = false;
  bool force = false;
  bool operator==(const ApplyCommand&) const = default;
};

struct RepoCommand {
  struct Path {
    bool operator==(const Path&) const = default;
  };
  std::variant<Path> action;
  bool operator==(const RepoCommand&) const = default;
};

struct CatCommand {
  std::optional<std::string> target;
  bool less = false;
  std::optional<std::string> profile;
  bool operator==(const CatCommand&) const = default;
};

struct CleanCommand {
  bool dry_run = false;
  bool quiet = false;
  bool operator==(const CleanCommand&) const = default;
};

struct CompletionsCommand {
  std::string shell;
  bool operator==(const CompletionsCommand&) const = default;
};

struct StatusCommand {
  bool all = false;
  bool json = false;
  bool counter = false;
  bool less = false;
  std::optional<std::string> profile;
  bool operator==(const StatusCommand&) const = default;
};

struct DoctorCommand {
  bool operator==(const DoctorCommand&) const = default;
};

struct EditCommand {
  std::optional<std::string> target;
  std::optional<std::string> profile;
  bool operator==(const EditCommand&) const = default;
};

struct SecretCommand {
  struct Add {
    std::string file;
    bool operator==(const Add&) const = default;
  };
  struct Rm {
    std::string file;
    bool operator==(const Rm&) const = default;
  };
  struct List {
    bool operator==(const List&) const = default;
  };
  struct Encrypt {
    bool operator==(const Encrypt&) const = default;
  };
  struct Decrypt {
    bool operator==(const Decrypt&) const = default;
  };
  std::variant<Add, Rm, List, Encrypt, Decrypt> action;
  bool operator==(const SecretCommand&) const = default;
};

struct InfoCommand {
  struct License {
    bool operator==(const License&) const = default;
  };
  struct Credits {
    bool operator==(const Credits&) const = default;
  };
  std::variant<License, Credits> action;
  bool operator==(const InfoCommand&) const = default;
};

struct GitCommand {
  struct Status {
    bool operator==(const Status&) const = default;
  };
  std::variant<Status> action;
  bool operator==(const GitCommand&) const = default;
};

struct DelCommand {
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
  bool dry_run = false;
  bool quiet = false;
  bool force = false;
  bool operator==(const SyncCommand&) const = default;
};

struct ImportCommand {
  std::string url;
  std::optional<std::string> dest;
  bool force = false;
  bool quiet = false;
  bool dry_run = false;
  bool operator==(const ImportCommand&) const = default;
};

struct MvCommand {
  std::optional<std::string> source;
  std::optional<std::string> dest;
  bool dry_run = false;
  bool quiet = false;
  bool operator==(const MvCommand&) const = default;
};

struct ExcludeCommand {
  struct Add {
    std::string pattern;
    bool operator==(const Add&) const = default;
  };
  struct Rm {
    std::string pattern;
    bool operator==(const Rm&) const = default;
  };
  struct List {
    bool operator==(const List&) const = default;
  };
  std::variant<Add, Rm, List> action;
  bool operator==(const ExcludeCommand&) const = default;
};

struct OpenCommand {
  bool operator==(const OpenCommand&) const = default;
};
struct StatsCommand {
  bool operator==(const StatsCommand&) const = default;
};

struct BackupCommand {
  std::optional<std::string> output;
  bool operator==(const BackupCommand&) const = default;
};

struct SuggestCommand {
  bool operator==(const SuggestCommand&) const = default;
};

struct SnapshotCommand {
  std::optional<std::string> output;
  bool operator==(const SnapshotCommand&) const = default;
};

struct SourcePathCommand {
  std::string target;
  std::optional<std::string> profile;
  bool operator==(const SourcePathCommand&) const = default;
};

struct GroupCommand {
  struct Create {
    std::string name;
    std::vector<std::string> files;
    bool operator==(const Create&) const = default;
  };
  struct Add {
    std::string name;
    std::vector<std::string> files;
    bool operator==(const Add&) const = default;
  };
  struct Rm {
    std::string name;
    std::vector<std::string> files;
    bool operator==(const Rm&) const = default;
  };
  struct Delete {
    std::string name;
    bool operator==(const Delete&) const = default;
  };
  struct Rename {
    std::optional<std::string> from;
    std::optional<std::string> to;
    bool operator==(const Rename&) const = default;
  };
  struct List {
    bool operator==(const List&) const = default;
  };
  struct Apply {
    std::string name;
    bool operator==(const Apply&) const = default;
  };
  struct Unlink {
    std::string name;
    bool operator==(const Unlink&) const = default;
  };
  std::variant<Create, Add, Rm, Delete, Rename, List, Apply, Unlink> action;
  bool operator==(const GroupCommand&) const = default;
};

struct ProfileCommand {
  struct Create {
    std::string name;
    std::optional<std::string> description;
    bool operator==(const Create&) const = default;
  };
  // Shared shape of `profile add` (copy) and `profile mv` (move).
  struct Transfer {
    std::vector<std::string> files;
    std::string from;
    std::string to;
    bool operator==(const Transfer&) const = default;
  };
  struct Add : Transfer {
    bool operator==(const Add&) const = default;
  };
  struct Mv : Transfer {
    bool operator==(const Mv&) const = default;
  };
  struct Del {
    std::string name;
    bool operator==(const Del&) const = default;
  };
  struct Rename {
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<std::string> description;
    bool operator==(const Rename&) const = default;
  };
  struct List {
    bool long_view = false;
    bool less = false;
    std::optional<std::string> name;
    bool operator==(const List&) const = default;
  };
  struct Set {
    std::string name;
    bool operator==(const Set&) const = default;
  };
  struct Unset {
    bool operator==(const Unset&) const = default;
  };
  struct Current {
    bool operator==(const Current&) const = default;
  };
  struct Migrate {
    bool dry_run = false;
    bool operator==(const Migrate&) const = default;
  };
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
