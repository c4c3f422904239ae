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
};

struct AddCommand {
  std::vector<std::string> paths;
  std::optional<std::string> profile;
  bool dry_run = false;
  bool nolink = false;
  bool quiet = false;
  bool force = false;
};

// Shared shape of restore and unlink.
struct TargetsCommand {
  std::vector<std::string> targets;
  std::optional<std::string> profile;
  bool all = false;
  bool dry_run = false;
  bool quiet = false;
  bool force = false;
};
struct RestoreCommand : TargetsCommand {};
struct UnlinkCommand : TargetsCommand {};

struct ListCommand {
  bool tree = false;
  bool long_view = false;
  bool source = false;
  std::optional<std::string> export_file;
  std::optional<std::string> import_file;
  bool less = false;
  std::optional<std::string> profile;
};

struct ApplyCommand {
  bool check = false;
  bool dry_run = false;
  bool verbose = false;
  bool quiet = false;
  bool force = false;
};

struct RepoCommand {
  struct Path {};
  std::variant<Path> action;
};

struct CatCommand {
  std::optional<std::string> target;
  bool less = false;
  std::optional<std::string> profile;
};

struct CleanCommand {
  bool dry_run = false;
  bool quiet = false;
};

struct CompletionsCommand {
  std::string shell;
};

struct StatusCommand {
  bool all = false;
  bool json = false;
  bool counter = false;
  bool less = false;
  std::optional<std::string> profile;
};

struct DoctorCommand {};

struct EditCommand {
  std::optional<std::string> target;
  std::optional<std::string> profile;
};

struct SecretCommand {
  struct Add {
    std::string file;
  };
  struct Rm {
    std::string file;
  };
  struct List {};
  struct Encrypt {};
  struct Decrypt {};
  std::variant<Add, Rm, List, Encrypt, Decrypt> action;
};

struct InfoCommand {
  struct License {};
  struct Credits {};
  std::variant<License, Credits> action;
};

struct GitCommand {
  struct Status {};
  std::variant<Status> action;
};

struct DelCommand {
  std::optional<std::string> target;
  std::optional<std::string> profile;
  bool all = false;
  bool dry_run = false;
  bool quiet = false;
  bool force = false;
  bool purge = false;
};

struct SyncCommand {
  bool dry_run = false;
  bool quiet = false;
  bool force = false;
};

struct ImportCommand {
  std::string url;
  std::optional<std::string> dest;
  bool force = false;
  bool quiet = false;
  bool dry_run = false;
};

struct MvCommand {
  std::optional<std::string> source;
  std::optional<std::string> dest;
  bool dry_run = false;
  bool quiet = false;
};

struct ExcludeCommand {
  struct Add {
    std::string pattern;
  };
  struct Rm {
    std::string pattern;
  };
  struct List {};
  std::variant<Add, Rm, List> action;
};

struct OpenCommand {};
struct StatsCommand {};

struct BackupCommand {
  std::optional<std::string> output;
};

struct SuggestCommand {};

struct SnapshotCommand {
  std::optional<std::string> output;
};

struct SourcePathCommand {
  std::string target;
  std::optional<std::string> profile;
};

struct GroupCommand {
  struct Create {
    std::string name;
    std::vector<std::string> files;
  };
  struct Add {
    std::string name;
    std::vector<std::string> files;
  };
  struct Rm {
    std::string name;
    std::vector<std::string> files;
  };
  struct Delete {
    std::string name;
  };
  struct Rename {
    std::optional<std::string> from;
    std::optional<std::string> to;
  };
  struct List {};
  struct Apply {
    std::string name;
  };
  struct Unlink {
    std::string name;
  };
  std::variant<Create, Add, Rm, Delete, Rename, List, Apply, Unlink> action;
};

struct ProfileCommand {
  struct Create {
    std::string name;
    std::optional<std::string> description;
  };
  // Shared shape of `profile add` (copy) and `profile mv` (move).
  struct Transfer {
    std::vector<std::string> files;
    std::string from;
    std::string to;
  };
  struct Add : Transfer {};
  struct Mv : Transfer {};
  struct Del {
    std::string name;
  };
  struct Rename {
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<std::string> description;
  };
  struct List {
    bool long_view = false;
    bool less = false;
    std::optional<std::string> name;
  };
  struct Set {
    std::string name;
  };
  struct Unset {};
  struct Current {};
  struct Migrate {
    bool dry_run = false;
  };
  std::variant<Create, Add, Mv, Del, Rename, List, Set, Unset, Current, Migrate> action;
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
