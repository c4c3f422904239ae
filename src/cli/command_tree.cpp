// Every command, argument and help text of the command line, as data, with the builder of each
// leaf beside its node: a leaf cannot be declared without saying which command it makes.
#include <utility>

#include "cli/grammar.hpp"

namespace kestl::cli {
namespace {

using namespace commands;

// Builds a boolean switch with only a long name. conflicts holds the names of other arguments
// recorded as incompatible with it. They may be positional names such as TARGETS or long names
// such as tree or dry-run.
ArgSpec flag(std::string long_name, std::string help, std::vector<std::string> conflicts = {}) {
  ArgSpec arg;
  arg.kind = ArgKind::flag;
  arg.long_name = std::move(long_name);
  arg.help = std::move(help);
  arg.conflicts = std::move(conflicts);
  return arg;
}

// Builds an argument that takes a value. Most calls pass "" as short_name, which leaves only the
// long form. Builders look options up by long_name, as p.value("export"), and never by value_name,
// which is only the placeholder.
ArgSpec option(std::string short_name, std::string long_name, std::string value_name,
               std::string help) {
  ArgSpec arg;
  arg.kind = ArgKind::option;
  arg.short_name = std::move(short_name);
  arg.long_name = std::move(long_name);
  arg.value_name = std::move(value_name);
  arg.help = std::move(help);
  return arg;
}

// Takes the spec by value and returns the changed copy, so the wrappers nest around a constructor
// call, as in required(positional("SHELL", ...)).
ArgSpec required(ArgSpec arg) {
  arg.required = true;
  return arg;
}

// Marks an argument that may take several values. The builders read every multiple argument with
// p.all, never with p.value.
ArgSpec multiple(ArgSpec arg) {
  arg.multiple = true;
  return arg;
}

// A positional has no short or long name. Its name is stored in value_name, and that name, such as
// TARGETS, NAME or FROM, is the key builders pass to p.value or p.all.
ArgSpec positional(std::string name, std::string help) {
  ArgSpec arg;
  arg.kind = ArgKind::positional;
  arg.value_name = std::move(name);
  arg.help = std::move(help);
  return arg;
}

// The argument, whose value names something of this kind.
ArgSpec naming(ValueKind kind, ArgSpec arg) {
  // Across this tree the kinds used are storage, managed, secret, group and profile. An argument
  // that is never wrapped keeps whatever value_kind ArgSpec defaults to.
  arg.value_kind = kind;
  return arg;
}

// The --profile option that chooses a storage: a profile's name, or no-profile.
ArgSpec profile_option(std::string short_name, std::string value_name, std::string help) {
  // Every profile option gets the long name "profile", so builders read it with p.value("profile")
  // whatever short name or placeholder the command gives it. Here short_name is "p" for add,
  // restore and unlink, and "" elsewhere.
  return naming(ValueKind::storage,
                option(std::move(short_name), "profile", std::move(value_name), std::move(help)));
}

// Shared flags keep --dry-run, --quiet and --force spelled alike. Commands that need other help
// text build the flag directly with the same long name, as clean does for dry-run and quiet.
ArgSpec dry_run() {
  return flag("dry-run", "Show what would be done without making changes");
}
ArgSpec quiet() {
  return flag("quiet", "Suppress output");
}
// Yields the --force flag despite its name. Builders read it as p.flag("force"), whichever help
// text built it.
ArgSpec skip_prompts() {
  return flag("force", "Skip confirmation prompts without asking");
}

// Fills the fields common to every node. A spec from here alone has no builder and no
// sub-commands; command adds the builder and parent adds the sub-commands.
CommandSpec node(std::string name, std::string about, std::vector<ArgSpec> args,
                 std::string after_help) {
  CommandSpec node_spec;
  node_spec.name = std::move(name);
  node_spec.about = std::move(about);
  node_spec.args = std::move(args);
  node_spec.after_help = std::move(after_help);
  return node_spec;
}

// A command word without sub-commands.
CommandSpec command(std::string name, std::string about, std::vector<ArgSpec> args,
                    std::string after_help, Builder build) {
  // The name, about, args and after_help strings are moved through to node rather than copied,
  // since each is taken by value.
  CommandSpec node_spec =
      node(std::move(name), std::move(about), std::move(args), std::move(after_help));
  // The builder turns the parsed arguments into the Command alternative that this word stands for.
  // Only nodes made here, directly or through leaf, get one.
  node_spec.build = build;
  return node_spec;
}

// Builds a command word that holds sub-commands. It takes no arguments of its own and gets no
// builder, so only its leaves make commands.
CommandSpec parent(std::string name, std::string about, std::vector<CommandSpec> subcommands,
                   std::string after_help) {
  CommandSpec node_spec = node(std::move(name), std::move(about), {}, std::move(after_help));
  node_spec.subcommands = std::move(subcommands);
  return node_spec;
}

// A sub-command.
CommandSpec leaf(std::string name, std::string about, std::vector<ArgSpec> args, Builder build) {
  // Sub-commands carry no after_help, so the empty string is passed in its place.
  return command(std::move(name), std::move(about), std::move(args), "", build);
}

// The fields restore and unlink share.
TargetsCommand targets_of(const ParsedCommand& p) {
  // Designated initializers must follow TargetsCommand's member order, and any member left out
  // takes its default. restore and unlink both declare TARGETS, profile, all, dry-run, quiet and
  // force under these names, which this reader relies on.
  return {.targets = p.all("TARGETS"),
          .profile = p.value("profile"),
          .all = p.flag("all"),
          .dry_run = p.flag("dry-run"),
          .quiet = p.flag("quiet"),
          .force = p.flag("force")};
}

// Sets the longer description on a finished node and hands it back, so the call can wrap
// command(...) or parent(...) in place.
CommandSpec with_long_about(CommandSpec node_spec, std::string long_about) {
  node_spec.long_about = std::move(long_about);
  return node_spec;
}

// init declares no positional. --repo has the short form -r, and --no-git is a plain switch.
CommandSpec init_command() {
  return command(
      "init", "Initialize a Kestl repository and configuration",
      {option("r", "repo", "REPO", "Specify the repository directory (must be inside HOME)"),
       flag("no-git", "Do not initialize a Git repository"), quiet(), skip_prompts()},
      "EXAMPLES:\n  kestl init\n  kestl init --repo ~/my_files\n",
      [](const ParsedCommand& p) -> Command {
        // p.value yields an optional, as the value_or calls elsewhere show. So repo stays empty
        // when --repo is not given, and the command decides the default.
        return InitCommand{.repo = p.value("repo"),
                           .no_git = p.flag("no-git"),
                           .quiet = p.flag("quiet"),
                           .force = p.flag("force")};
      });
}

// PATHS is multiple but not required. add builds its own --force, whose help names both of its
// effects, instead of using skip_prompts().
CommandSpec add_command() {
  return command(
      "add",
      "Add a file or all files from a directory to the repository and replace them with symlinks "
      "in HOME",
      {multiple(positional("PATHS", "Path(s) to file(s) or directory(s) in HOME to be managed")),
       profile_option("p", "PROFILE",
                      "Target profile, or no-profile for shared files (defaults to active profile "
                      "or no-profile)"),
       dry_run(),
       flag("nolink", "Add to repository without creating a symlink (adds to .kestlignore)"),
       quiet(),
       flag("force", "Replace an existing source in the target profile; add a private key too")},
      "EXAMPLES:\n  kestl add .config/nvim/\n  kestl add .config/nvim/init.vim\n  kestl add "
      "~/.config/starship.toml\n  kestl add $HOME/.config/starship.toml\n  kestl add "
      ".config/nvim/init.vim .config/nvim/lua/plugins.lua\n  kestl add .config/nvim/init.vim "
      "--quiet\n  kestl add .bashrc --profile linux\n",
      [](const ParsedCommand& p) -> Command {
        // Members come in AddCommand's declaration order, as designated initializers require.
        // paths is an empty list when no PATHS were given.
        return AddCommand{.paths = p.all("PATHS"),
                          .profile = p.value("profile"),
                          .dry_run = p.flag("dry-run"),
                          .nolink = p.flag("nolink"),
                          .quiet = p.flag("quiet"),
                          .force = p.flag("force")};
      });
}

// TARGETS is tagged managed and may repeat. --all lists TARGETS among its conflicts, so the two
// are recorded as not to be given together.
CommandSpec restore_command() {
  return command(
      "restore", "Restore managed files from the repository back to your HOME (remove symlinks)",
      {naming(ValueKind::managed, multiple(positional("TARGETS",
                                                      "Files or directories to restore. Defaults "
                                                      "to interactive picker"))),
       profile_option("p", "PROFILE",
                      "Resolve targets in a specific profile, or no-profile for shared files"),
       flag("all", "Restore every file effective for the active profile to HOME", {"TARGETS"}),
       dry_run(), quiet(), skip_prompts()},
      "EXAMPLES:\n  kestl restore\n  kestl restore .config/nvim/\n  kestl restore "
      ".config/nvim/init.vim .config/nvim/lua/plugins.lua\n  kestl restore .config/nvim/init.vim\n "
      " kestl restore .bashrc --profile archlinux\n",
      [](const ParsedCommand& p) -> Command { return RestoreCommand{targets_of(p)}; });
}

// Declares the same argument names as restore, in the same kinds. targets_of depends on this,
// since both builders pass through it.
CommandSpec unlink_command() {
  return command(
      "unlink", "Remove symlinks from your HOME without touching repository files",
      {naming(ValueKind::managed,
              multiple(positional("TARGETS",
                                  "File(s) or directory(s) to unlink (auto-detected). If not "
                                  "provided, an interactive picker will be shown"))),
       profile_option("p", "PROFILE",
                      "Resolve targets in a specific profile, or no-profile for shared files"),
       flag("all", "Unlink every file effective for the active profile from HOME", {"TARGETS"}),
       dry_run(), quiet(), skip_prompts()},
      "EXAMPLES:\n  kestl unlink\n  kestl unlink .config/nvim/\n  kestl unlink "
      ".config/nvim/init.vim .config/nvim/lua/plugins.lua\n  kestl unlink .config/nvim/init.vim\n  "
      "kestl unlink .bashrc --profile archlinux\n",
      [](const ParsedCommand& p) -> Command { return UnlinkCommand{targets_of(p)}; });
}

// --source conflicts with --tree. --export and --import have no short form and each takes a FILE,
// while this command's profile option shows NAME as its placeholder.
CommandSpec list_command() {
  return command(
      "list", "List managed files as HOME paths",
      {flag("tree", "Show files in a tree view"),
       flag("long", "Show detailed HOME path information (type, size)"),
       flag("source", "Show repository source paths instead of HOME paths", {"tree"}),
       option("", "export", "FILE", "Export managed file list to a JSON file"),
       option("", "import", "FILE",
              "Import managed file list from a JSON file and create symlinks"),
       flag("less", "View the output in an interactive pager"),
       profile_option("", "NAME", "Filter by profile name, or no-profile for shared files"),
       flag("dry-run", "With --import, show what would be linked without making changes")},
      "EXAMPLES:\n  kestl list\n  kestl list --tree\n  kestl list --less\n  kestl list --export "
      "~/kestl-files.json\n  kestl list --import ~/kestl-files.json\n  kestl list --profile work\n "
      " kestl list --long --profile no-profile\n",
      [](const ParsedCommand& p) -> Command {
        // long_view is filled from the flag named long, and export_file and import_file from the
        // options export and import.
        return ListCommand{.tree = p.flag("tree"),
                           .long_view = p.flag("long"),
                           .source = p.flag("source"),
                           .export_file = p.value("export"),
                           .import_file = p.value("import"),
                           .less = p.flag("less"),
                           .profile = p.value("profile"),
                           .dry_run = p.flag("dry-run")};
      });
}

// --check records dry-run as a conflict. --force carries help of its own about replacing files in
// HOME rather than the prompt-skipping text.
CommandSpec apply_command() {
  return command(
      "apply", "Create and update symlinks in HOME from the repository",
      {flag("check", "Check whether all managed files are correctly linked without making changes",
            {"dry-run"}),
       dry_run(), flag("verbose", "Show detailed output of operations performed"), quiet(),
       flag("force", "Replace conflicting regular files or directories in HOME")},
      "EXAMPLE:\n  kestl apply\n  kestl apply --check\n", [](const ParsedCommand& p) -> Command {
        // Each member is read by the long name declared above. A flag that was not given reads as
        // false.
        return ApplyCommand{.check = p.flag("check"),
                            .dry_run = p.flag("dry-run"),
                            .verbose = p.flag("verbose"),
                            .quiet = p.flag("quiet"),
                            .force = p.flag("force")};
      });
}

// repo has one sub-command, path. Its builder ignores the parsed arguments and wraps the empty
// RepoCommand::Path alternative.
CommandSpec repo_command() {
  return parent(
      "repo", "Manage and inspect the Kestl repository",
      {leaf("path", "Print the path to the Kestl repository", {},
            [](const ParsedCommand&) -> Command { return RepoCommand{RepoCommand::Path{}}; })},
      "EXAMPLE:\n  kestl repo path\n  cd $(kestl repo path)\n");
}

// TARGET is one optional positional tagged managed. When it is left out, CatCommand gets an empty
// target.
CommandSpec cat_command() {
  return command(
      "cat", "Display the contents of a managed file",
      {naming(ValueKind::managed,
              positional("TARGET",
                         "Path to a managed file, or a special target like 'config'. If not "
                         "provided, an interactive picker is shown")),
       flag("less", "View the contents of a managed file in an interactive pager"),
       profile_option("", "NAME",
                      "Read the file from a specific profile, or no-profile for shared files")},
      "EXAMPLES:\n  kestl cat\n  kestl cat .config/nvim/init.vim\n  kestl cat .bashrc --profile "
      "linux\n  kestl cat .config/nvim/init.vim --less\n  kestl cat config\n",
      [](const ParsedCommand& p) -> Command {
        // target and profile stay optional values here, so an absent TARGET and an absent
        // --profile each stay empty.
        return CatCommand{
            .target = p.value("TARGET"), .less = p.flag("less"), .profile = p.value("profile")};
      });
}

// clean builds its dry-run and quiet flags directly to give them command-specific help. Their long
// names match the shared ones, so the builder reads them the same way.
CommandSpec clean_command() {
  return command("clean", "Remove empty directories left in profile storage",
                 {flag("dry-run", "Show what would be removed without deleting directories"),
                  flag("quiet", "Suppress per-directory output")},
                 "EXAMPLES:\n  kestl clean\n  kestl clean --dry-run\n  kestl clean --quiet\n",
                 [](const ParsedCommand& p) -> Command {
                   return CleanCommand{.dry_run = p.flag("dry-run"), .quiet = p.flag("quiet")};
                 });
}

// SHELL is the only argument and is required.
CommandSpec completions_command() {
  return command(
      "completions", "Generate shell completion scripts",
      {required(positional("SHELL", "Shell to generate completions for"))},
      "EXAMPLES:\n  kestl completions bash\n  kestl completions zsh\n  kestl completions "
      "fish\n\nINSTALL:\n  bash:            kestl completions bash >> ~/.bash_completion\n  zsh "
      "(Oh My Zsh): kestl completions zsh > ~/.oh-my-zsh/completions/_kestl\n  zsh (vanilla):   "
      "kestl completions zsh > ~/.zfunc/_kestl\n  fish:            kestl completions fish > "
      "~/.config/fish/completions/kestl.fish\n",
      [](const ParsedCommand& p) -> Command {
        // Although SHELL is required, the builder still unwraps it with value_or(""), since
        // p.value returns an optional.
        return CompletionsCommand{.shell = p.value("SHELL").value_or("")};
      });
}

// status declares only long names. Its profile option filters by NAME.
CommandSpec status_command() {
  return command(
      "status", "Check managed symlinks and show problems by default",
      {flag("all", "Show all managed files, including correctly linked files"),
       flag("json", "Output status information in JSON format"),
       flag("counter", "Display a summary of managed files and their states"),
       flag("less", "View the output in an interactive pager"),
       profile_option("", "NAME", "Filter by profile name, or no-profile for shared files"),
       flag("dry-run", "With --import, show what would be linked without making changes")},
      "EXAMPLES:\n  kestl status\n  kestl status --all\n  kestl status --less\n  kestl status "
      "--profile work\n",
      [](const ParsedCommand& p) -> Command {
        // Members follow StatusCommand's declaration order; json and counter are read from the
        // flags of the same names.
        return StatusCommand{.all = p.flag("all"),
                             .json = p.flag("json"),
                             .counter = p.flag("counter"),
                             .less = p.flag("less"),
                             .profile = p.value("profile")};
      });
}

// doctor takes no arguments, so its builder ignores the parsed command and returns an empty
// DoctorCommand.
CommandSpec doctor_command() {
  return command("doctor", "Check the health of the Kestl environment and detect issues", {},
                 "EXAMPLE:\n  kestl doctor\n",
                 [](const ParsedCommand&) -> Command { return DoctorCommand{}; });
}

// Both arguments are optional: TARGET is tagged managed, and the profile option has no short form.
CommandSpec edit_command() {
  return command(
      "edit", "Edit a managed file from the Kestl repository",
      {naming(ValueKind::managed,
              positional("TARGET",
                         "File to edit. If not provided, an interactive picker will be shown")),
       profile_option("", "NAME",
                      "Edit the file from a specific profile, or no-profile for shared files")},
      "EXAMPLES:\n  kestl edit\n  kestl edit .config/nvim/init.vim\n  kestl edit .bashrc "
      "--profile linux\n",
      [](const ParsedCommand& p) -> Command {
        // Both values pass through as optionals, so leaving out TARGET or --profile leaves that
        // member empty.
        return EditCommand{.target = p.value("TARGET"), .profile = p.value("profile")};
      });
}

// secret has five leaves, and only add and rm take an argument; both require FILE. Only rm's FILE
// is tagged secret, while add's is left untagged.
CommandSpec secret_command() {
  return parent(
      "secret", "Manage encryption/decryption of sensitive dotfiles",
      {leaf("add", "Register a file as sensitive and encrypt it",
            {required(positional("FILE", "Path to the sensitive file (absolute or ~/relative)"))},
            [](const ParsedCommand& p) -> Command {
              // The FILE value is unwrapped with value_or(""), so Add always gets a string even
              // though p.value returns an optional.
              return SecretCommand{SecretCommand::Add{.file = p.value("FILE").value_or("")}};
            }),
       leaf(
           "rm", "Unregister a file (does not delete the original)",
           {naming(ValueKind::secret,
                   required(positional(
                       "FILE", "HOME path or relative path as listed in .kestl/encrypted-items")))},
           [](const ParsedCommand& p) -> Command {
             // The same unwrapping as add, into the Rm alternative.
             return SecretCommand{SecretCommand::Rm{.file = p.value("FILE").value_or("")}};
           }),
       leaf("list", "List all registered sensitive files", {},
            [](const ParsedCommand&) -> Command { return SecretCommand{SecretCommand::List{}}; }),
       leaf(
           "encrypt", "Re-encrypt all registered files into the bundle", {},
           [](const ParsedCommand&) -> Command { return SecretCommand{SecretCommand::Encrypt{}}; }),
       leaf("decrypt", "Decrypt the bundle and restore files to HOME", {},
            [](const ParsedCommand&) -> Command {
              // Like list and encrypt, decrypt takes no arguments and wraps an empty alternative
              // of SecretCommand.
              return SecretCommand{SecretCommand::Decrypt{}};
            })},
      "EXAMPLES:\n  kestl secret add ~/.ssh/id_rsa\n  kestl secret list\n  kestl secret "
      "encrypt\n  kestl secret decrypt\n");
}

// info has two argument-less leaves, each wrapping an empty alternative of InfoCommand.
CommandSpec info_command() {
  return parent(
      "info", "Display information about Kestl",
      {leaf("license", "Show license information", {},
            [](const ParsedCommand&) -> Command { return InfoCommand{InfoCommand::License{}}; }),
       leaf("credits", "Show project credits and contributors", {},
            [](const ParsedCommand&) -> Command { return InfoCommand{InfoCommand::Credits{}}; })},
      "EXAMPLES:\n  kestl info credits\n  kestl info license\n");
}

// git has a single leaf, status, which takes no arguments.
CommandSpec git_command() {
  return parent(
      "git", "Run Git commands scoped to the Kestl repository",
      {leaf("status", "Show the working tree status", {},
            [](const ParsedCommand&) -> Command { return GitCommand{GitCommand::Status{}}; })},
      "EXAMPLE:\n  kestl git status\n");
}

// del takes one optional TARGET, tagged managed, and --all conflicts with it. --purge is a
// separate switch next to the shared --force.
CommandSpec del_command() {
  return command(
      "del", "Delete files from the repository and unlink from HOME",
      {naming(
           ValueKind::managed,
           positional("TARGET", "Files or directories to restore. Defaults to interactive picker")),
       profile_option("", "PROFILE",
                      "Resolve the target in a specific profile, or no-profile for shared files"),
       flag("all", "Delete all managed files in the repo", {"TARGET"}), dry_run(), quiet(),
       skip_prompts(),
       flag("purge",
            "This will permanently delete the files from the repository without sending them to "
            "the trash and will unlink them from the HOME directory. (DANGEROUS)")},
      "EXAMPLES:\n  kestl del\n  kestl del .config/nvim/\n  kestl del .config/nvim/init.vim\n  "
      "kestl del .bashrc --profile archlinux\n",
      [](const ParsedCommand& p) -> Command {
        // force and purge are read as independent booleans, and target and profile stay optional.
        return DelCommand{.target = p.value("TARGET"),
                          .profile = p.value("profile"),
                          .all = p.flag("all"),
                          .dry_run = p.flag("dry-run"),
                          .quiet = p.flag("quiet"),
                          .force = p.flag("force"),
                          .purge = p.flag("purge")};
      });
}

// sync builds its own --force, whose help is about the push, next to the shared dry-run and quiet
// flags.
CommandSpec sync_command() {
  return command(
      "sync", "Push and pull repository changes with the remote",
      {dry_run(), quiet(), flag("force", "Use a force-with-lease push when pushing changes")},
      "EXAMPLE:\n  kestl sync\n  kestl sync --quiet\n", [](const ParsedCommand& p) -> Command {
        // The three switches are read by long name.
        return SyncCommand{
            .dry_run = p.flag("dry-run"), .quiet = p.flag("quiet"), .force = p.flag("force")};
      });
}

// URL is required and DEST is an optional positional. The positionals are declared in that order,
// ahead of the flags.
CommandSpec import_command() {
  return command("import", "Clone a remote dotfiles repository and apply it",
                 {required(positional("URL", "Git repository URL to clone")),
                  positional("DEST", "Local destination path (default: ~/.dotfiles)"),
                  flag("force", "Overwrite existing config.toml if it points to a different repo"),
                  quiet(), dry_run()},
                 "EXAMPLES:\n  kestl import https://example.com/you/dotfiles.git\n  kestl import "
                 "https://example.com/you/dotfiles.git ~/.dotfiles\n  kestl import "
                 "https://example.com/you/dotfiles.git --force\n",
                 [](const ParsedCommand& p) -> Command {
                   // url falls back to an empty string, while dest is kept as an optional so an
                   // absent DEST stays empty.
                   return ImportCommand{.url = p.value("URL").value_or(""),
                                        .dest = p.value("DEST"),
                                        .force = p.flag("force"),
                                        .quiet = p.flag("quiet"),
                                        .dry_run = p.flag("dry-run")};
                 });
}

// Both SOURCE and DEST are optional positionals, and the bare "kestl mv" example is among the
// listed uses. Only SOURCE is tagged managed.
CommandSpec mv_command() {
  return command(
      "mv", "Rename or move a managed file and update its symlink",
      {naming(ValueKind::managed, positional("SOURCE", "Current HOME path of the managed file")),
       positional("DEST", "New HOME path or filename"), dry_run(), quiet()},
      "EXAMPLES:\n  kestl mv .bashrc .bashrc_backup\n  kestl mv ~/.yarnrc ~/.yarnrc.bak\n  kestl "
      "mv "
      "$HOME/.yarnrc $HOME/.yarnrc.bak\n  kestl mv files/file.txt configs/file.txt\n  kestl mv\n",
      [](const ParsedCommand& p) -> Command {
        // source and dest pass through as optional values, so either may be empty.
        return MvCommand{.source = p.value("SOURCE"),
                         .dest = p.value("DEST"),
                         .dry_run = p.flag("dry-run"),
                         .quiet = p.flag("quiet")};
      });
}

// exclude has three leaves; add and rm require PATTERN, and list takes nothing.
CommandSpec exclude_command() {
  return parent(
      "exclude", "Manage .kestlignore patterns",
      {leaf("add", "Add a pattern to .kestlignore",
            {required(positional("PATTERN", "Gitignore-style pattern (e.g. *.log, cache/, .env)"))},
            [](const ParsedCommand& p) -> Command {
              // PATTERN is unwrapped with value_or(""), as for every required positional in this
              // tree.
              return ExcludeCommand{
                  ExcludeCommand::Add{.pattern = p.value("PATTERN").value_or("")}};
            }),
       leaf("rm", "Remove a pattern from .kestlignore",
            {required(positional("PATTERN", "The exact pattern to remove"))},
            [](const ParsedCommand& p) -> Command {
              // The same unwrapping into the Rm alternative.
              return ExcludeCommand{ExcludeCommand::Rm{.pattern = p.value("PATTERN").value_or("")}};
            }),
       leaf(
           "list", "List all patterns in .kestlignore", {},
           [](const ParsedCommand&) -> Command { return ExcludeCommand{ExcludeCommand::List{}}; })},
      "EXAMPLES:\n  kestl exclude add *.log\n  kestl exclude add cache/\n  kestl exclude rm "
      "*.log\n  kestl exclude list\n");
}

// --output has no short form, and output stays an optional value when it is left out.
CommandSpec backup_command() {
  return command(
      "backup", "Create a backup tarball of the repository",
      {option("", "output", "FILE", "Custom output path for the backup file")},
      "EXAMPLES:\n  kestl backup\n  kestl backup --output ~/my-backup.tar.gz\n",
      [](const ParsedCommand& p) -> Command { return BackupCommand{.output = p.value("output")}; });
}

// The command node is finished first, and then with_long_about adds the longer description to it.
CommandSpec snapshot_command() {
  return with_long_about(
      command(
          "snapshot", "Generate a reproducible bootstrap script from the current setup",
          {option("", "output", "FILE", "Custom output file path. If omitted, prints to stdout")},
          "EXAMPLES:\n  kestl snapshot > setup.sh\n  kestl snapshot --output ~/setup.sh\n  "
          "chmod +x setup.sh\n  ./setup.sh\n",
          [](const ParsedCommand& p) -> Command {
            // output stays empty when --output is not given.
            return SnapshotCommand{.output = p.value("output")};
          }),
      "Generate a shell script that reproduces your Kestl setup on a new machine.\n\nThe script "
      "handles cloning the repository, initializing Kestl, applying symlinks, and restoring "
      "secrets.\n\nOutput is written to stdout by default — redirect to a file to save it.");
}

// TARGET is required and tagged managed, and the profile option has no short form.
CommandSpec source_path_command() {
  return command(
      "source-path", "Print the repository source path for a managed HOME file",
      {naming(ValueKind::managed, required(positional("TARGET", "Managed HOME file path"))),
       profile_option("", "NAME",
                      "Resolve the file from a specific profile, or no-profile for shared files")},
      "EXAMPLES:\n  kestl source-path ~/.bash_profile\n  kestl source-path .bashrc --profile "
      "linux\n",
      [](const ParsedCommand& p) -> Command {
        // target is unwrapped to a string, while profile remains optional.
        return SourcePathCommand{.target = p.value("TARGET").value_or(""),
                                 .profile = p.value("profile")};
      });
}

// The required NAME of group and profile sub-commands.
std::string name_of(const ParsedCommand& p) {
  // Falls back to the empty string when NAME is absent.
  return p.value("NAME").value_or("");
}

// G shortens GroupCommand in the alternatives below.
CommandSpec group_command() {
  using G = GroupCommand;
  // Builds a fresh required NAME tagged group for each leaf that uses it. create declares its own
  // NAME without the group tag.
  auto name = [] { return naming(ValueKind::group, required(positional("NAME", "Group name"))); };
  // Makes a repeatable --files option with no short form. Each leaf passes its own help text.
  auto files = [](std::string help) {
    return multiple(option("", "files", "FILES", std::move(help)));
  };
  // create and rename build their arguments directly, while the other leaves that take a name
  // share the lambdas above.
  return parent(
      "group", "Manage groups of managed files",
      {leaf("create", "Create a new group with files",
            {required(positional("NAME", "Group name")),
             files("Files or folders to include (relative paths). Folders are expanded "
                   "recursively")},
            [](const ParsedCommand& p) -> Command {
              // p.all("files") reads the option by its long name, giving an empty list when
              // --files is not given.
              return GroupCommand{G::Create{.name = name_of(p), .files = p.all("files")}};
            }),
       leaf("add", "Add files or folders to an existing group",
            {name(), files("Files or folders to add (relative paths). Folders are expanded "
                           "recursively. If omitted, opens a file picker")},
            [](const ParsedCommand& p) -> Command {
              // files may be empty here; the help text says a picker opens in that case.
              return GroupCommand{G::Add{.name = name_of(p), .files = p.all("files")}};
            }),
       leaf("rm", "Remove files or folders from a group",
            {name(), files("Files or folders to remove (relative paths). Folders remove all "
                           "entries inside recursively")},
            [](const ParsedCommand& p) -> Command {
              // Same shape as add, wrapped in the Rm alternative.
              return GroupCommand{G::Rm{.name = name_of(p), .files = p.all("files")}};
            }),
       leaf("delete", "Delete a group", {name()},
            [](const ParsedCommand& p) -> Command {
              // delete takes only the name.
              return GroupCommand{G::Delete{.name = name_of(p)}};
            }),
       leaf("rename", "Rename a group",
            {naming(ValueKind::group, positional("FROM", "Current group name")),
             positional("TO", "New group name")},
            [](const ParsedCommand& p) -> Command {
              // rename's FROM and TO are optional positionals, so both pass through as optional
              // values. Only FROM is tagged group.
              return GroupCommand{G::Rename{.from = p.value("FROM"), .to = p.value("TO")}};
            }),
       leaf("list", "List all groups", {},
            [](const ParsedCommand&) -> Command { return GroupCommand{G::List{}}; }),
       leaf("apply", "Create symlinks for all files in a group", {name(), dry_run()},
            [](const ParsedCommand& p) -> Command {
              // apply and unlink each take NAME and the shared dry-run flag.
              return GroupCommand{G::Apply{.name = name_of(p), .dry_run = p.flag("dry-run")}};
            }),
       leaf("unlink", "Remove symlinks for all files in a group", {name(), dry_run()},
            [](const ParsedCommand& p) -> Command {
              // Mirrors apply with the Unlink alternative.
              return GroupCommand{G::Unlink{.name = name_of(p), .dry_run = p.flag("dry-run")}};
            })},
      "EXAMPLES:\n  kestl group list\n  kestl group create dev --files .bashrc .config/nvim\n  "
      "kestl group add dev --files .tmux.conf\n  kestl group rm dev --files .tmux.conf\n  kestl "
      "group rename dev shell\n  kestl group apply dev\n  kestl group unlink dev\n");
}

// The fields `profile add` and `profile mv` share.
ProfileCommand::Transfer transfer_of(const ParsedCommand& p) {
  // FROM is a positional and to is an option, which is why the keys differ in case. Both fall back
  // to the empty string.
  return {.files = p.all("files"),
          .from = p.value("FROM").value_or(""),
          .to = p.value("to").value_or(""),
          .dry_run = p.flag("dry-run")};
}

// P shortens ProfileCommand in the alternatives below.
CommandSpec profile_command() {
  using P = ProfileCommand;
  // add and mv share one argument list and differ only in name, help and builder. -f/--files
  // repeats, while FROM and --to are both required and tagged storage.
  auto transfer = [](std::string name, std::string about, std::string files_help, Builder build) {
    return leaf(
        std::move(name), std::move(about),
        {multiple(option("f", "files", "FILES", std::move(files_help))),
         naming(ValueKind::storage,
                required(positional("FROM", "Source (\"no-profile\" or profile name)"))),
         naming(ValueKind::storage,
                required(option("", "to", "TO", "Destination (\"no-profile\" or profile name)"))),
         dry_run()},
        build);
  };
  // A required NAME tagged profile, rebuilt for each leaf that uses it. create and list build
  // their own NAME instead.
  auto name = [] {
    return naming(ValueKind::profile, required(positional("NAME", "Profile name")));
  };
  // --description has no short form; each caller passes its own help text.
  auto description = [](std::string help) {
    return option("", "description", "DESCRIPTION", std::move(help));
  };
  // migrate is built with command rather than leaf so that it keeps after_help examples. It is
  // then given a long_about and moved in as the last sub-command.
  CommandSpec migrate = command(
      "migrate", "Move old repo-root dotfiles into common/", {dry_run()},
      "EXAMPLES:\n  kestl profile migrate --dry-run\n  kestl profile migrate\n  kestl profile "
      "list --long\n  kestl status\n",
      [](const ParsedCommand& p) -> Command {
        return ProfileCommand{P::Migrate{.dry_run = p.flag("dry-run")}};
      });
  migrate.long_about =
      "Move old dotfiles stored directly at the repository root into common/.\n\nUse this when "
      "upgrading an older Kestl repository to the profile layout. The\ncommand preserves "
      "relative paths, so `.bashrc` becomes `common/.bashrc` and\n`.config/nvim/init.lua` becomes "
      "`common/.config/nvim/init.lua`.\n\nLegacy files u";
  // The profile parent gets its long description through with_long_about once its sub-commands are
  // in place.
  return with_long_about(
      parent(
          "profile", "Manage profile variants and switch dotfiles between machines",
          {leaf("create", "Create a new profile",
                {required(positional("NAME", "Profile name")), description("Optional description")},
                [](const ParsedCommand& p) -> Command {
                  // description stays an optional value, so leaving out --description leaves it
                  // empty.
                  return ProfileCommand{
                      P::Create{.name = name_of(p), .description = p.value("description")}};
                }),
           transfer("add", "Copy files between no-profile files and profiles",
                    "Files to copy (omit to copy all)",
                    [](const ParsedCommand& p) -> Command {
                      // The Add and Mv alternatives both wrap the same Transfer record read by
                      // transfer_of.
                      return ProfileCommand{P::Add{transfer_of(p)}};
                    }),
           transfer("mv", "Move files between no-profile files and profiles",
                    "Files to move (omit to move all)",
                    [](const ParsedCommand& p) -> Command {
                      return ProfileCommand{P::Mv{transfer_of(p)}};
                    }),
           leaf("del", "Delete a profile entirely (restores orphaned files to no-profile storage)",
                {name()},
                [](const ParsedCommand& p) -> Command {
                  // del takes only the name.
                  return ProfileCommand{P::Del{.name = name_of(p)}};
                }),
           leaf("rename", "Rename a profile",
                {naming(ValueKind::profile, positional("FROM", "Current profile name")),
                 positional("TO", "New profile name"),
                 description("Replace the profile description")},
                [](const ParsedCommand& p) -> Command {
                  // FROM and TO are optional positionals, and only FROM is tagged profile.
                  // description passes through as an optional.
                  return ProfileCommand{P::Rename{.from = p.value("FROM"),
                                                  .to = p.value("TO"),
                                                  .description = p.value("description")}};
                }),
           leaf("list", "List all available profiles",
                {flag("long", "Show files in each profile"),
                 flag("less", "Page output through less"),
                 naming(ValueKind::profile, positional("NAME", "Profile name to show"))},
                [](const ParsedCommand& p) -> Command {
                  // list's NAME is an optional positional tagged profile. long_view is read from
                  // the flag named long.
                  return ProfileCommand{P::List{.long_view = p.flag("long"),
                                                .less = p.flag("less"),
                                                .name = p.value("NAME")}};
                }),
           leaf("set", "Set the active profile and relink HOME", {name()},
                [](const ParsedCommand& p) -> Command {
                  // set requires the profile name through name().
                  return ProfileCommand{P::Set{.name = name_of(p)}};
                }),
           leaf("unset", "Unset the active profile and relink HOME to no-profile files", {},
                [](const ParsedCommand&) -> Command { return ProfileCommand{P::Unset{}}; }),
           leaf("current", "Show the currently active profile", {},
                [](const ParsedCommand&) -> Command { return ProfileCommand{P::Current{}}; }),
           std::move(migrate)},
          "EXAMPLES:\n  # First-time migration: move old repo-root dotfiles into common/\n  kestl "
          "profile migrate --dry-run\n  kestl profile migrate\n\n  # Create a machine profile and "
          "move selected no-profile files into it\n  kestl profile create work --description "
          "'Work environment'\n  kestl profile mv no-profile -f .bashrc .ssh/config --to work\n  "
          "kestl profile mv no-profile -f ~/.xinitrc --to work\n\n  # Switch profile and relink "
          "HOME immediately\n  kestl profile set work\n  kestl status\n\n  # Copy or move "
          "variants between profiles\n  kestl profile add work -f .bashrc --to laptop\n  kestl "
          "profile mv work --to no-profile\n  kestl profile rename\n  kestl profile rename linux "
          "archlinux --description 'Dotfiles Arch Linux'\n\n  kestl profile del work\n  kestl "
          "profile list\n  kestl profile list --long\n  kestl profile list work --long\n  kestl "
          "profile list --less\n  kestl profile set work\n  kestl profile current\n  kestl "
          "profile unset\n"),
      "Manage profile variants for machine-specific dotfiles.\n\nFiles in common/ are shared by "
      "every machine and are addressed as no-profile\nin profile commands. A named profile such "
      "as linux, work, or laptop can\noverride any no-profile file. When you run\n`kestl profile "
      "set <name>`, Kestl saves the active profile and immediately\nrelinks HOME so matching "
      "files point at profiles/<name>/ while the rest keep\nusing common/.");
}

// The root is a parent named kestl, and its sub-commands keep the order of this list. open, stats
// and suggest take no arguments and are declared inline.
CommandSpec build_tree() {
  CommandSpec root = parent(
      "kestl", "Manage your HOME files and directories with symlinks and Git.",
      {init_command(),
       add_command(),
       restore_command(),
       unlink_command(),
       list_command(),
       apply_command(),
       repo_command(),
       cat_command(),
       clean_command(),
       completions_command(),
       status_command(),
       doctor_command(),
       edit_command(),
       secret_command(),
       info_command(),
       git_command(),
       del_command(),
       sync_command(),
       import_command(),
       mv_command(),
       exclude_command(),
       command("open", "Open the Kestl repository in the configured or system file manager", {},
               "EXAMPLES:\n  kestl open\n",
               [](const ParsedCommand&) -> Command { return OpenCommand{}; }),
       command("stats", "Show statistics about managed files", {}, "EXAMPLES:\n  kestl stats\n",
               [](const ParsedCommand&) -> Command { return StatsCommand{}; }),
       backup_command(),
       command("suggest", "Suggest files in $HOME that could be managed by Kestl", {},
               "EXAMPLES:\n  kestl suggest\n",
               [](const ParsedCommand&) -> Command { return SuggestCommand{}; }),
       snapshot_command(),
       source_path_command(),
       group_command(),
       profile_command()},
      "EXAMPLES:\n  $ touch ~/config.toml\n  $ kestl add config.toml\n  $ kestl status\n  $ kestl "
      "unlink config.toml\n  $ kestl status\n  $ kestl apply\n  $ kestl status\n  $ kestl "
      "doctor\n");
  // The root's long description is set directly once the tree is built.
  root.long_about = "Manage, reproduce, and control everything in your $HOME — declaratively.";
  return root;
}

}  // namespace

// The tree is built on the first call and kept in a function-local static, whose initialization
// C++ runs once even with concurrent callers. Every call returns a reference to that same object.
const CommandSpec& command_tree() {
  static const CommandSpec root = build_tree();
  return root;
}

// Returns what the KESTL_VERSION macro expands to, which must convert to const char*.
const char* program_version() {
  return KESTL_VERSION;
}

}  // namespace kestl::cli
