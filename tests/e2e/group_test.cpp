/*
 * End-to-end tests of `kestl group`, whose store is the repository's .kestl/groups.json.
 * grouped_repository builds a linked repository and commits a hand-written store on top of it.
 * state_of captures the store's bytes and the last commit subject, so refused commands can be
 * shown to change neither. The tests cover listing, malformed stores, create, add, rm, delete and
 * rename with their normalised output and commits, the terminal prompts and the file dialog, apply
 * and unlink on HOME links, members that lead out of HOME, and styled output.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/repository.hpp"
#include "support/sandbox.hpp"
#include "support/symbols.hpp"

namespace kestl::test {
namespace {

namespace stdfs = std::filesystem;

// An initialised repository holding `sources` (repository-relative), linked into HOME, with the
// groups file `groups` committed on top.
void grouped_repository(Sandbox& home, const std::vector<std::string>& sources,
                        const std::string& groups) {
  manage(home, sources);
  home.write(home.repo() / ".kestl/groups.json", groups);
  // Committing the store makes "groups" the last subject, so any later commit, or the lack of one,
  // shows up in last_subject.
  ASSERT_EQ(repo_git(home, {"add", "-A"}).status, 0);
  ASSERT_EQ(repo_git(home, {"commit", "-q", "-m", "groups"}).status, 0);
}

std::string store_of(const Sandbox& home) {
  return home.read(home.repo() / ".kestl/groups.json");
}

// What a refused command must leave as it was: the store and the history.
std::string state_of(Sandbox& home) {
  // Joins the store bytes and the last subject into one string, so a single comparison covers
  // both.
  return store_of(home) + "\ncommit: " + last_subject(home);
}

const std::string k_dev_group = R"({"groups": {"dev": [".bashrc"]}})";

TEST(GroupList, WithoutAStoreTellsHowToCreateAGroupAndCreatesNothing) {
  Sandbox home;
  ASSERT_EQ(home.kestl({"init"}).status, 0);
  // The whole .kestl directory is removed, so list runs with no store at all.
  stdfs::remove_all(home.repo() / ".kestl");
  const RunResult r = home.kestl({"group", "list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "No groups defined.\nCreate one with: kestl group create <name> --files <paths...>\n");
  EXPECT_FALSE(home.exists(home.repo() / ".kestl"));
}

// "~/.zshrc", "common/.bashrc" and "$HOME/.bashrc" are three spellings. The last two are one
// member in list form, so b counts 2. Groups are listed by name, a before b, and the extra
// "version" key is accepted.
TEST(GroupList, ShowsGroupsByNameWithTheirMembersInTheirOneForm) {
  Sandbox home;
  grouped_repository(home, {"common/.bashrc"},
                     R"({"groups": {"b": ["~/.zshrc", "common/.bashrc", "$HOME/.bashrc"],
                                    "a": []}, "version": 2})");
  const RunResult r = home.kestl({"group", "list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "a (0)\nb (2)\n  .bashrc\n  .zshrc\n");
  // Reading never rewrites; the next change writes the normalised form.
  ASSERT_EQ(home.kestl({"group", "delete", "a"}).status, 0);
  // Deleting "a" writes the normalised store: members sorted and deduplicated, two-space
  // indentation, the "version" key dropped, and no line break at the end.
  EXPECT_EQ(store_of(home),
            "{\n  \"groups\": {\n    \"b\": [\n      \".bashrc\",\n"
            "      \".zshrc\"\n    ]\n  }\n}");
}

TEST(GroupStoreErrors, AMalformedOrUnreadableStoreEndsEveryCommandAndStaysAsItWas) {
  struct Case {
    std::string bytes;
    std::string err;
  };
  // The cases are: a duplicate group name, a number as a member, text after the JSON, nesting
  // beyond 512 levels (50,000 brackets), and a byte that is not valid UTF-8. The last one fails
  // while reading, not while parsing.
  const Case cases[] = {
      {"{\"groups\": {\"dev\": [], \"dev\": []}}",
       "Error: Failed to parse groups file\n\nCaused by:\n    duplicate field `dev` at line 1, "
       "column 28\n"},
      {"{\"groups\": {\"dev\": [1]}}",
       "Error: Failed to parse groups file\n\nCaused by:\n    invalid type: number `1`, expected "
       "a string for a member of group `dev` at line 1, column 21\n"},
      {"{\"groups\": {}} x",
       "Error: Failed to parse groups file\n\nCaused by:\n    parse error at line 1, column 16: "
       "syntax error while parsing value - invalid literal; last read: '\"groups\": {}} x'; "
       "expected end of input\n"},
      {R"({"groups": {}, "notes": )" + std::string(50'000, '[') + std::string(50'000, ']') + "}",
       "Error: Failed to parse groups file\n\nCaused by:\n    nesting deeper than 512 levels at "
       "line 1, column 536\n"},
      {"{\"groups\": {\"d\xff\": []}}",
       "Error: Failed to read groups file\n\nCaused by:\n    stream did not contain valid "
       "UTF-8\n"},
  };
  // Every one of these eight subcommands must stop on the bad store with the same message, with
  // nothing on stdout and the state unchanged.
  const std::vector<std::vector<std::string>> commands = {
      {"list"},         {"create", "x"},   {"add", "dev", "--files", ".bashrc"},
      {"rm", "dev"},    {"delete", "dev"}, {"rename", "dev", "x"},
      {"apply", "dev"}, {"unlink", "dev"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    Sandbox home;
    grouped_repository(home, {"common/.bashrc"}, c.bytes);
    const std::string before = state_of(home);
    // args is a copy, so inserting "group" does not change the shared command list.
    for (std::vector<std::string> args : commands) {
      SCOPED_TRACE(args[0]);
      args.insert(args.begin(), "group");
      const RunResult r = home.kestl(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(state_of(home), before);
    }
  }
}

TEST(GroupCreate, StoresEveryManagedFileBelowFoldersSortedOnceAndCommits) {
  Sandbox home;
  manage(home,
         {"common/.bashrc", "common/.config/nvim/init.lua", "common/.config/nvim/lua/plugins.lua",
          "profiles/work/.config/nvim/x", "common/.config/nvim-extra"});
  // ".config/nvim" expands to the managed files below it, but not to ".config/nvim-extra" and not
  // to the profiles/work file. "~/.bashrc" and "common/.bashrc" are one member, and init.lua is
  // named twice, which leaves 3 unique files.
  const RunResult r = home.kestl({"group", "create", "dev", "--files", ".config/nvim", "~/.bashrc",
                                  "common/.bashrc", ".config/nvim/init.lua"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Created: Group 'dev' created with 3 file(s).\n");
  EXPECT_EQ(
      store_of(home),
      "{\n  \"groups\": {\n    \"dev\": [\n      \".bashrc\",\n"
      "      \".config/nvim/init.lua\",\n      \".config/nvim/lua/plugins.lua\"\n    ]\n  }\n}");
  EXPECT_EQ(last_subject(home), "kestl: group create dev\n");

  // A group without files is allowed; a taken name is refused with a pointer to `group add`.
  ASSERT_EQ(home.kestl({"group", "create", "empty"}).status, 0);
  const std::string before = state_of(home);
  // A name that already exists is refused, even with different files, and nothing is written or
  // committed.
  const RunResult again = home.kestl({"group", "create", "dev", "--files", ".config/nvim-extra"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "Error: Group 'dev' already exists. Use `kestl group add` instead.\n");
  EXPECT_EQ(state_of(home), before);
}

TEST(GroupCreateAndAdd, ATargetThatIsNotManagedLeavesTheStoreUntouched) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The cases are: a member that is not managed, an absolute path outside HOME, a relative path
  // that climbs out of HOME, and an unknown group. In the first case the valid .bashrc is not
  // stored either.
  const Case cases[] = {
      {{"create", "new", "--files", ".bashrc", ".nope"}, "Target is not managed: .nope"},
      {{"create", "new", "--files", "/etc/hosts"}, "prefix not found"},
      {{"add", "dev", "--files", ".nope"}, "Target is not managed: .nope"},
      {{"add", "dev", "--files", "../outside"}, "prefix not found"},
      {{"add", "ghost", "--files", ".bashrc"}, "Group 'ghost' not found."},
  };
  Sandbox home;
  grouped_repository(home, {"common/.bashrc"}, k_dev_group);
  const std::string before = state_of(home);
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "group");
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const RunResult r = home.kestl(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: " + c.err + "\n");
    EXPECT_EQ(state_of(home), before);
  }
}

TEST(GroupAdd, CountsOnlyNewMembersAndCommits) {
  Sandbox home;
  grouped_repository(home, {"common/.bashrc", "common/.vimrc", "profiles/work/.gitconfig"},
                     k_dev_group);
  // .bashrc is already a member, so only 2 are counted as added. "profiles/work/.gitconfig" is
  // stored in its HOME form, ".gitconfig".
  const RunResult r = home.kestl(
      {"group", "add", "dev", "--files", ".vimrc", "profiles/work/.gitconfig", ".bashrc"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Updated: 2 file(s) added to group 'dev'.\n");
  EXPECT_EQ(store_of(home),
            "{\n  \"groups\": {\n    \"dev\": [\n      \".bashrc\",\n      \".gitconfig\",\n"
            "      \".vimrc\"\n    ]\n  }\n}");
  EXPECT_EQ(last_subject(home), "kestl: group add dev\n");

  // Nothing new: the store stays byte for byte, so there is nothing to commit.
  const std::string commits = commit_count(home);
  // Adding a known member leaves the store byte for byte the same, so it reports 0 and no commit
  // is made.
  const RunResult known = home.kestl({"group", "add", "dev", "--files", "~/.bashrc"});
  ASSERT_EQ(known.status, 0) << known.err;
  EXPECT_EQ(known.out, "Updated: 0 file(s) added to group 'dev'.\n");
  EXPECT_EQ(commit_count(home), commits);
}

TEST(GroupAdd, WithoutFilesAsksForAPathOnATerminal) {
  Sandbox home;
  grouped_repository(home, {"common/.bashrc", "common/.vimrc"}, k_dev_group);
  // On a terminal, with no --files, a path typed and ended with Enter becomes the member.
  const RunResult r =
      home.kestl({"group", "add", "dev"}, {.stdin_text = "~/.vimrc\r", .tty = true});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("File path (relative to HOME): ~/.vimrc"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Updated: 1 file(s) added to group 'dev'."), std::string::npos) << r.out;
  EXPECT_NE(store_of(home).find("\".vimrc\""), std::string::npos) << store_of(home);

  const std::string before = state_of(home);
  // A blank answer adds nothing and still exits with 0.
  const RunResult blank = home.kestl({"group", "add", "dev"}, {.stdin_text = "  \r", .tty = true});
  ASSERT_EQ(blank.status, 0) << blank.out;
  EXPECT_NE(blank.out.find("No files selected."), std::string::npos) << blank.out;
  EXPECT_EQ(state_of(home), before);

  // Without a terminal, and with no file dialog in this environment, the command fails instead of
  // asking.
  const RunResult piped = home.kestl({"group", "add", "dev"});
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err, "Error: Standard input is not a terminal\n");

  // Nobody is asked for files for a group that does not exist.
  const RunResult ghost = home.kestl({"group", "add", "ghost"}, {.tty = true});
  EXPECT_EQ(ghost.status, 1);
  EXPECT_EQ(ghost.out.find("File path"), std::string::npos) << ghost.out;
  EXPECT_NE(ghost.out.find("Error: Group 'ghost' not found."), std::string::npos) << ghost.out;
  EXPECT_EQ(state_of(home), before);
}

TEST(GroupAdd, WithADisplayOpensTheDialogForSeveralFilesInTheRepository) {
  Sandbox home;
  grouped_repository(home, {"common/.bashrc", "common/.vimrc", "profiles/work/.gitconfig"},
                     k_dev_group);
  const stdfs::path bin = home.root() / "bin";
  const stdfs::path args_file = home.root() / "dialog-args";
  stdfs::create_directories(bin);
  // Writes a fake zenity that stores each argument on its own line in args_file, prints answer as
  // its selection, and exits with status. The "\\n" in answer reaches printf as "\n", so the two
  // answer paths come out on separate lines.
  const auto fake_zenity = [&](const std::string& answer, int status) {
    std::ofstream script(bin / "zenity");
    script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << args_file.string() << "'\n"
           << "printf '" << answer << "'\nexit " << status << "\n";
    script.close();
    ::chmod((bin / "zenity").c_str(), 0755);
  };
  // The fake's directory is put first on PATH, and with DISPLAY set the command opens the dialog
  // instead of asking on the terminal.
  home.set_env("PATH", bin.string() + ":" + home.env().at("PATH"));
  home.set_env("DISPLAY", ":0");

  const std::string repo = home.repo().string();
  fake_zenity(repo + "/common/.vimrc\\n" + repo + "/profiles/work/.gitconfig\\n", 0);
  const RunResult r = home.kestl({"group", "add", "dev"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Updated: 2 file(s) added to group 'dev'.\n");
  const std::string args = home.read(args_file);
  // The dialog opens at the repository root with --multiple. Each argument ends in "\n" because
  // the fake writes one argument per line.
  EXPECT_NE(args.find("--filename=" + repo + "/\n"), std::string::npos) << args;
  EXPECT_NE(args.find("--multiple\n"), std::string::npos) << args;
  EXPECT_NE(store_of(home).find("\".gitconfig\",\n      \".vimrc\""), std::string::npos)
      << store_of(home);

  const std::string before = state_of(home);
  // Exit status 1 with no output means the dialog was dismissed. That counts as no selection:
  // status 0, and the state is unchanged.
  fake_zenity("", 1);  // the dialog dismissed
  const RunResult dismissed = home.kestl({"group", "add", "dev"});
  ASSERT_EQ(dismissed.status, 0) << dismissed.err;
  EXPECT_EQ(dismissed.out, "No files selected.\n");
  EXPECT_EQ(state_of(home), before);
}

// A member is removed when it equals an argument or lies below it by whole path parts.
TEST(GroupRm, RemovesMembersEqualToOrBelowTheArgumentsOnly) {
  Sandbox home;
  grouped_repository(home, {"common/.bashrc"},
                     R"({"groups": {"dev": [".bashrc", ".config/nvim/init.lua",
                         ".config/nvim/lua/p.lua", ".config/nvim-extra/x", ".config/nvimrc"]}})");
  // The folder does not exist: members below it go all the same.
  const RunResult r =
      home.kestl({"group", "rm", "dev", "--files", "~/.config/nvim", "common/.bashrc"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Updated: 3 file(s) removed from group 'dev'.\n");
  EXPECT_EQ(store_of(home),
            "{\n  \"groups\": {\n    \"dev\": [\n      \".config/nvim-extra/x\",\n"
            "      \".config/nvimrc\"\n    ]\n  }\n}");
  EXPECT_EQ(last_subject(home), "kestl: group remove dev\n");

  const std::string before = state_of(home);
  // A path outside HOME and an unknown group are both refused without changing the store or
  // committing.
  for (const auto& [args, err] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"group", "rm", "dev", "--files", "/etc"}, "prefix not found"},
           {{"group", "rm", "ghost", "--files", ".bashrc"}, "Group 'ghost' not found."},
       }) {
    SCOPED_TRACE(args[2]);
    const RunResult refused = home.kestl(args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Error: " + err + "\n");
    EXPECT_EQ(state_of(home), before);
  }
}

TEST(GroupDelete, RemovesTheGroupButNoLink) {
  Sandbox home;
  grouped_repository(home, {"common/.bashrc"}, R"({"groups": {"dev": [".bashrc"], "b": []}})");
  const RunResult r = home.kestl({"group", "delete", "dev"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Deleted: Group 'dev' deleted.\n");
  EXPECT_EQ(store_of(home), "{\n  \"groups\": {\n    \"b\": []\n  }\n}");
  EXPECT_EQ(last_subject(home), "kestl: group delete dev\n");
  // Deleting the group leaves the HOME link it listed in place.
  EXPECT_EQ(home.link_target(".bashrc"), home.repo() / "common/.bashrc");

  const RunResult again = home.kestl({"group", "delete", "dev"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "Error: Group 'dev' not found.\n");
}

TEST(GroupRename, MovesTheMembersToTheTrimmedNewName) {
  Sandbox home;
  grouped_repository(home, {"common/.bashrc"}, R"({"groups": {"dev": [".bashrc"], "web": []}})");
  // Both names are trimmed, including the tab. The renamed group keeps the store's sorted order,
  // so "shell" comes before "web".
  const RunResult r = home.kestl({"group", "rename", " dev ", "shell\t"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Renamed: Group 'dev' renamed to 'shell'.\n");
  EXPECT_EQ(store_of(home),
            "{\n  \"groups\": {\n    \"shell\": [\n      \".bashrc\"\n    ],\n"
            "    \"web\": []\n  }\n}");
  EXPECT_EQ(last_subject(home), "kestl: group rename dev shell\n");

  const std::string before = state_of(home);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  // A new name that is the same after trimming is not an error: the message goes to stdout with
  // status 0. An unknown source or a taken target fails with status 1.
  const Case cases[] = {
      {{"shell", " shell"}, 0, "Source and destination are the same.\n", ""},
      {{"ghost", "x"}, 1, "", "Error: Group 'ghost' not found.\n"},
      {{"shell", "web"}, 1, "", "Error: Group 'web' already exists.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::vector<std::string> args = {"group", "rename"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult refused = home.kestl(args);
    EXPECT_EQ(refused.status, c.status);
    EXPECT_EQ(refused.out, c.out);
    EXPECT_EQ(refused.err, c.err);
    EXPECT_EQ(state_of(home), before);
  }
}

TEST(GroupRename, AsksForMissingOrBlankNamesOnATerminal) {
  struct Case {
    std::vector<std::string> args;
    std::string typed;
    std::vector<std::string> shown;
  };
  // A blank answer gets "Value cannot be empty." and the question is asked again. A blank
  // positional name, " ", counts as missing. A typed new name is trimmed like a positional one.
  const Case cases[] = {
      {{},
       "  \rdev\rshell\r",
       {"Enter current group name: ", "Value cannot be empty.", "Enter new group name: shell"}},
      {{"dev"}, " shell \r", {"Enter new group name: "}},
      {{" ", "shell"}, "dev\r", {"Enter current group name: dev"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Sandbox home;
    grouped_repository(home, {"common/.bashrc"}, k_dev_group);
    std::vector<std::string> args = {"group", "rename"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = home.kestl(args, {.stdin_text = c.typed, .tty = true});
    ASSERT_EQ(r.status, 0) << r.out;
    for (const auto& text : c.shown) {
      EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    }
    EXPECT_NE(r.out.find("Renamed: Group 'dev' renamed to 'shell'."), std::string::npos) << r.out;
    EXPECT_NE(store_of(home).find("\"shell\""), std::string::npos) << store_of(home);
  }

  Sandbox home;
  grouped_repository(home, {"common/.bashrc"}, k_dev_group);
  // With a name missing and no terminal, the command fails and the store keeps its exact bytes.
  const RunResult piped = home.kestl({"group", "rename", "dev"});
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err, "Error: Standard input is not a terminal\n");
  EXPECT_EQ(store_of(home), k_dev_group);
}

TEST(GroupApply, LinksTheActiveVariantsAndSkipsWhatItMustNotTouch) {
  Sandbox home;
  grouped_repository(
      home,
      {"common/.bashrc", "profiles/work/.bashrc", "common/.vimrc", "common/.zshrc", "common/.ok",
       "common/.config/app/conf"},
      R"({"groups": {"dev": [".bashrc", ".vimrc", ".zshrc", ".gone", ".ok", ".config/app/conf"]}})");
  // With "work" active, .bashrc links to the work variant.
  home.write(home.repo() / ".kestl/profiles.json",
             R"({"active": "work", "profiles": {"work": {}}})");
  // The HOME state is: .bashrc missing, .vimrc pointing elsewhere, .zshrc replaced by the user's
  // own file, and .config gone entirely, so apply must recreate the parent directories. .ok stays
  // linked.
  stdfs::remove(home.path(".bashrc"));
  stdfs::remove(home.path(".vimrc"));
  home.symlink(".vimrc", home.root() / "elsewhere");
  stdfs::remove(home.path(".zshrc"));
  home.write(".zshrc", "my own");
  stdfs::remove_all(home.path(".config"));
  const std::string commit = last_subject(home);

  const RunResult r = home.kestl({"group", "apply", "dev"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Rows come sorted by member, not in store order. The up-to-date .ok gets no row. A link that
  // points elsewhere is replaced without --force, but a real file is skipped.
  EXPECT_EQ(r.out,
            "  Linked: .bashrc\n"
            "  Linked: .config/app/conf\n"
            "  Skipped: .gone (source not in repo)\n"
            "  Linked: .vimrc\n"
            "  Skipped: .zshrc (not a symlink, use --force?)\n"
            "3 linked, 1 up-to-date, 2 skipped\n");
  EXPECT_EQ(home.link_target(".bashrc"), home.repo() / "profiles/work/.bashrc");
  EXPECT_EQ(home.link_target(".vimrc"), home.repo() / "common/.vimrc");
  EXPECT_EQ(home.link_target(".config/app/conf"), home.repo() / "common/.config/app/conf");
  EXPECT_EQ(home.read(".zshrc"), "my own");
  EXPECT_EQ(last_subject(home), commit);  // links in HOME are no business of the repository

  // Once everything is linked, a second run has nothing to do; an empty group says so in numbers.
  home.write(home.repo() / ".kestl/groups.json",
             R"({"groups": {"dev": [".bashrc", ".vimrc"], "empty": []}})");
  // A run with only up-to-date members prints "Nothing to do.", while an empty group prints
  // all-zero counts.
  EXPECT_EQ(home.kestl({"group", "apply", "dev"}).out, "Nothing to do.\n");
  EXPECT_EQ(home.kestl({"group", "apply", "empty"}).out, "0 linked, 0 up-to-date, 0 skipped\n");
  const RunResult ghost = home.kestl({"group", "apply", "ghost"});
  EXPECT_EQ(ghost.status, 1);
  EXPECT_EQ(ghost.err, "Error: Group 'ghost' not found.\n");
}

TEST(GroupUnlink, RemovesEveryLinkWhereverItPointsAndLeavesTheRestAlone) {
  Sandbox home;
  grouped_repository(home, {"common/.bashrc"},
                     R"({"groups": {"dev": [".bashrc", ".other", ".zshrc", ".missing"]}})");
  // .other is a link that points outside the repository, .zshrc is a real file, and .missing does
  // not exist at all.
  home.symlink(".other", home.root() / "elsewhere");
  home.write(".zshrc", "my own");
  const RunResult r = home.kestl({"group", "unlink", "dev"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Any symlink is removed, wherever it points. Anything that is not a symlink, including a path
  // that does not exist, is skipped. Rows are sorted by member.
  EXPECT_EQ(r.out,
            "  Unlinked: .bashrc\n"
            "  Skipped: .missing (not a symlink)\n"
            "  Unlinked: .other\n"
            "  Skipped: .zshrc (not a symlink)\n");
  EXPECT_FALSE(home.exists(".bashrc"));
  EXPECT_FALSE(home.exists(".other"));
  EXPECT_EQ(home.read(".zshrc"), "my own");
  // The source stays in the repository and nothing is committed.
  EXPECT_TRUE(home.exists(home.repo() / "common/.bashrc"));
  EXPECT_EQ(last_subject(home), "groups\n");

  const RunResult ghost = home.kestl({"group", "unlink", "ghost"});
  EXPECT_EQ(ghost.status, 1);
  EXPECT_EQ(ghost.err, "Error: Group 'ghost' not found.\n");
}

TEST(GroupUnlink, ALinkThatCannotBeRemovedEndsTheCommandNamingIt) {
  Sandbox home;
  grouped_repository(home, {"common/.config/a", "common/.config/b"},
                     R"({"groups": {"dev": [".config/a", ".config/b"]}})");
  // Not even root may remove an entry of an immutable directory.
  const stdfs::path dir = home.path(".config");
  // chattr +i makes the .config directory immutable, so removing the first link fails. Where the
  // file system refuses the attribute, the test is skipped.
  if (home.run({"chattr", "+i", dir.string()}).status != 0) {
    GTEST_SKIP() << "the file system does not take the immutable attribute here";
  }
  const RunResult r = home.kestl({"group", "unlink", "dev"});
  // The attribute is removed right after the run, before any check, so a failed expectation cannot
  // leave a directory the sandbox is unable to delete.
  ASSERT_EQ(home.run({"chattr", "-i", dir.string()}).status, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The first failure ends the command: nothing goes to stdout, and .config/b keeps its link.
  EXPECT_EQ(r.err, "Error: Failed to remove symlink '" + home.path(".config/a").string() +
                       "'\n\nCaused by:\n    Operation not permitted\n");
  EXPECT_TRUE(home.is_symlink(".config/b"));
}

// Hand-written members may lead out of HOME; nothing outside HOME is ever created or removed for
// them, and they stay in the store for the user to see and fix.
TEST(GroupSafety, MembersLeadingOutOfHomeAreNeverLinkedOrUnlinked) {
  Sandbox home;
  const std::string outside = (home.root() / "victim").string();
  // "victim" is also a source at the repository root, so every member spelling of it has something
  // to link to.
  grouped_repository(home, {"common/.bashrc", "victim"},
                     R"({"groups": {"dev": ["../victim", "common/../../victim", ")" + outside +
                         R"(", "~/../victim", ".bashrc"]}})");
  // Read under HOME, each member would name this link, and the repository has a source for it.
  home.symlink(home.root() / "victim", home.root() / "elsewhere");

  const RunResult applied = home.kestl({"group", "apply", "dev"});
  ASSERT_EQ(applied.status, 0) << applied.err;
  // Only two "outside HOME" rows appear, because "common/../../victim" and "~/../victim" reduce to
  // "../victim". The already linked .bashrc counts as up to date.
  EXPECT_EQ(applied.out, "  Skipped: ../victim (outside HOME)\n  Skipped: " + outside +
                             " (outside HOME)\n0 linked, 1 up-to-date, 2 skipped\n");
  EXPECT_EQ(stdfs::read_symlink(home.root() / "victim"), home.root() / "elsewhere");

  const RunResult unlinked = home.kestl({"group", "unlink", "dev"});
  ASSERT_EQ(unlinked.status, 0) << unlinked.err;
  EXPECT_EQ(unlinked.out, "  Skipped: ../victim (outside HOME)\n  Unlinked: .bashrc\n  Skipped: " +
                              outside + " (outside HOME)\n");
  EXPECT_EQ(stdfs::read_symlink(home.root() / "victim"), home.root() / "elsewhere");

  // The three member forms stay in the store, listed in sorted order.
  EXPECT_EQ(home.kestl({"group", "list"}).out,
            "dev (3)\n  ../victim\n  .bashrc\n  " + outside + "\n");
}

TEST(GroupOutput, LabelsNamesAndNumbersAreStyledWhenStylingIsForced) {
  struct Step {
    std::vector<std::string> args;
    std::string out;
  };
  // The steps run in order on one sandbox, and each depends on the one before. The second unlink
  // finds no link left, apply then relinks, and the second apply has nothing to do.
  const Step steps[] = {
      {{"list"},
       sgr("No groups defined.", 2) + "\n" +
           sgr("Create one with: kestl group create <name> --files <paths...>", 2) + "\n"},
      {{"create", "dev", "--files", ".bashrc"},
       sgr(sgr("Created:", 1), 32) + " Group 'dev' created with 1 file(s).\n"},
      {{"add", "dev", "--files", ".vimrc"},
       sgr(sgr("Updated:", 1), 32) + " 1 file(s) added to group 'dev'.\n"},
      {{"rm", "dev", "--files", ".vimrc"},
       sgr(sgr("Updated:", 1), 32) + " 1 file(s) removed from group 'dev'.\n"},
      {{"list"}, sgr(sgr("dev", 1), 32) + " (1)\n  .bashrc\n"},
      {{"unlink", "dev"}, "  " + sgr("Unlinked:", 32) + " .bashrc\n"},
      {{"unlink", "dev"}, "  " + sgr("Skipped:", 33) + " .bashrc (not a symlink)\n"},
      {{"apply", "dev"},
       "  " + sgr("Linked:", 32) + " .bashrc\n" + sgr("1", 32) + " linked, " + sgr("0", 36) +
           " up-to-date, " + sgr("0", 33) + " skipped\n"},
      {{"apply", "dev"}, sgr("Nothing to do.", 2) + "\n"},
      {{"rename", "dev", "dev"}, sgr("Source and destination are the same.", 2) + "\n"},
      {{"rename", "dev", "sh"}, sgr(sgr("Renamed:", 1), 32) + " Group 'dev' renamed to 'sh'.\n"},
      {{"delete", "sh"}, sgr(sgr("Deleted:", 1), 31) + " Group 'sh' deleted.\n"},
  };
  Sandbox home;
  manage(home, {"common/.bashrc", "common/.vimrc"});
  // CLICOLOR_FORCE turns styling on even though the output is not a terminal.
  home.set_env("CLICOLOR_FORCE", "1");
  for (const auto& step : steps) {
    std::vector<std::string> args = step.args;
    SCOPED_TRACE(args[0]);
    args.insert(args.begin(), "group");
    const RunResult r = home.kestl(args);
    // Every step, including the same-name rename, must exit with 0.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, step.out);
  }
}

}  // namespace
}  // namespace kestl::test
