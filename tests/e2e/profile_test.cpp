/*
 * End-to-end tests for the profile subcommands: each test runs the kestl binary in a Sandbox and
 * checks its exit status, exact output, the raw profiles.json text, the profile directories,
 * HOME's links and the last commit subject. Refusals and failures are checked by taking state_of
 * before the command and comparing it afterwards, so any partial write shows up as a difference.
 * Table tests loop over Case arrays under SCOPED_TRACE so that a failing row is named. Most rows
 * get a fresh Sandbox. The refusal, listing and styling tables share one, which only works because
 * their rows either leave the state alone, rewrite the store first, or are meant to build on each
 * other in order. Prompt tests pass typed text with tty set, and styling tests force escapes
 * through CLICOLOR_FORCE.
 */
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/repository.hpp"
#include "support/sandbox.hpp"
#include "support/symbols.hpp"

namespace kestl::test {
namespace {

namespace stdfs = std::filesystem;

// work is active and has no description; home has one. Several tests rely on this: unset and del
// act on the active work, and del and rename check that home's description survives.
const std::string k_two_profiles =
    R"({"active": "work", "profiles": {"home": {"description": "Home box"}, "work": {}}})";

// Raw text is compared byte for byte in several tests, so the store's layout is part of what is
// checked: two-space indent, keys in sorted order, every profile given a description key, and no
// trailing newline.
std::string store_of(const Sandbox& home) {
  return home.read(home.repo() / ".kestl/profiles.json");
}

// What a refused command must leave as it was: the store, the profile directories and the
// history.
std::set<std::string> state_of(Sandbox& home) {
  // One set element per entry that tree_of reports under profiles.
  std::set<std::string> state = tree_of(home.repo() / "profiles");
  // The store and commit entries get prefixes so they stand apart from the tree's path entries in
  // the set.
  state.insert("store: " + store_of(home));
  // A refused command that committed anyway would change this entry even if every file were
  // restored.
  state.insert("commit: " + last_subject(home));
  return state;
}

// create keeps the description exactly as typed, spaces included. The rename tests below show
// rename trimming instead, so the two commands differ on purpose here.
TEST(ProfileCreate, StoresTheDescriptionAsTypedMakesTheDirectoryAndCommits) {
  Sandbox home;
  // The repository must exist before any profile command can write its store.
  ASSERT_EQ(home.kestl({"init"}).status, 0);
  const RunResult r = home.kestl({"profile", "create", "work", "--description", " Work laptop "});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Created: Profile 'work' created.\n");
  EXPECT_TRUE(stdfs::is_directory(home.repo() / "profiles/work"));
  // last_subject returns the subject with its trailing newline, as every expected subject here
  // has.
  EXPECT_EQ(last_subject(home), "kestl: profile create work\n");

  // An omitted --description is stored as null, while an explicit empty one is stored as an empty
  // string.
  ASSERT_EQ(home.kestl({"profile", "create", "home"}).status, 0);
  ASSERT_EQ(home.kestl({"profile", "create", "blank", "--description", ""}).status, 0);
  // The profiles were created as work, home, blank, but the keys come out sorted. active stays
  // null because create never activates.
  EXPECT_EQ(store_of(home),
            "{\n"
            "  \"active\": null,\n"
            "  \"profiles\": {\n"
            "    \"blank\": {\n"
            "      \"description\": \"\"\n"
            "    },\n"
            "    \"home\": {\n"
            "      \"description\": null\n"
            "    },\n"
            "    \"work\": {\n"
            "      \"description\": \" Work laptop \"\n"
            "    }\n"
            "  }\n"
            "}");
}

TEST(ProfileCreate, SavesNothingWhenTheDirectoryCannotBeMade) {
  Sandbox home;
  // The managed file named profiles is a regular file at the repository root, so the directory
  // profiles/work cannot be made beneath it.
  manage(home, {"profiles"}, {.profiles = R"({"active": null, "profiles": {}})"});
  const std::string before = store_of(home);
  const RunResult r = home.kestl({"profile", "create", "work"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("Error: ")) << r.err;
  // The store must be byte-identical, so the failed directory step must leave no saved entry
  // behind.
  EXPECT_EQ(store_of(home), before);
}

// Every row runs in the same Sandbox against one snapshot, so a row that changed anything would
// fail its own check and every later row too.
TEST(ProfileCommands, RefuseBadNamesAndUnknownProfilesChangingNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Shared message tails; each row's expected error is the quoted name followed by one of these.
  const std::string reserved = "' is a reserved name and cannot be used for a profile.";
  const std::string invalid = "'. Use a single name without path separators.";
  const std::string hidden =
      "' cannot be used for a profile: kestl or git would never see the files stored in it.";
  // " work" is refused by create as invalid, with no trimming there. .GIT and .github are refused
  // like .git, so the hidden-name check is not an exact match on .git alone.
  const Case cases[] = {
      {{"create", "work"}, "Profile 'work' already exists."},
      {{"create", "no-profile"}, "'no-profile" + reserved},
      {{"create", "a/b"}, "Invalid profile name 'a/b" + invalid},
      {{"create", " work"}, "Invalid profile name ' work" + invalid},
      {{"create", ".git"}, "'.git" + hidden},
      {{"create", ".GIT"}, "'.GIT" + hidden},
      {{"create", ".kestl"}, "'.kestl" + hidden},
      {{"set", "no-profile"}, "'no-profile" + reserved},
      {{"set", "common"}, "'common" + reserved},
      {{"set", "laptop"}, "Profile 'laptop' not found."},
      {{"del", "default"}, "'default" + reserved},
      {{"del", "laptop"}, "Profile 'laptop' not found."},
      {{"list", "no_profile"}, "'no_profile" + reserved},
      {{"list", "laptop"}, "Profile 'laptop' not found."},
      {{"rename", "..", "x"}, "Invalid profile name '.." + invalid},
      {{"rename", "work", "common"}, "'common" + reserved},
      {{"rename", "work", ".github"}, "'.github" + hidden},
      {{"rename", "laptop", "x"}, "Profile 'laptop' not found."},
      {{"rename", "work", "home"}, "Profile 'home' already exists."},
      {{"rename", "work", "stray"}, "Profile directory '{repo}/profiles/stray' already exists."},
  };
  Sandbox home;
  // Only work gets a directory (profiles/work/.bashrc); home exists only in the store, so rename
  // rows act on a real directory.
  manage(home, {"profiles/work/.bashrc"}, {.profiles = k_two_profiles});
  // A dangling link still occupies the name.
  home.symlink(home.repo() / "profiles/stray", "nowhere");
  const std::set<std::string> before = state_of(home);
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    // Every row has at least two words, so args[1] is always present.
    SCOPED_TRACE(args[0] + " " + args[1]);
    args.insert(args.begin(), "profile");
    const RunResult r = home.kestl(args);
    std::string error = c.error;
    // The Sandbox path differs per run, so {repo} is replaced at runtime. Only the first
    // occurrence is replaced, which is enough because each message holds at most one.
    if (const auto at = error.find("{repo}"); at != std::string::npos) {
      error.replace(at, 6, home.repo().string());
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: " + error + "\n");
    EXPECT_EQ(state_of(home), before);
  }
}

TEST(ProfileSet, ActivatesRelinksHomeAndCommits) {
  Sandbox home;
  manage(home,
         {"common/.bashrc", "common/.vimrc", "profiles/work/.bashrc", "profiles/home/.profile"},
         {.profiles = R"({"active": "home", "profiles": {"home": {}, "work": {}}})"});
  const RunResult r = home.kestl({"profile", "set", "work"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Set: Profile 'work' activated.\n"
            "\n"
            "ACTION       TARGET       \n"
            "\u2714 Updated    .bashrc      \n"
            "\u26A0 Unlinked   .profile     \n"
            "\n"
            "\u2139 0 links created, 1 updated, 1 removed\n");
  // link_target returns where a HOME entry points, so these lines check the links themselves, not
  // just the printed table.
  EXPECT_EQ(home.link_target(".bashrc"), home.repo() / "profiles/work/.bashrc");
  EXPECT_EQ(home.link_target(".vimrc"), home.repo() / "common/.vimrc");
  EXPECT_FALSE(home.exists(".profile"));
  EXPECT_NE(store_of(home).find("\"active\": \"work\""), std::string::npos);
  EXPECT_EQ(last_subject(home), "kestl: profile set work\n");
}

// ~/.local is a regular file, so the link for .local/share/app.conf cannot be made. The activation
// is printed and saved before relinking fails, and the command still exits 1.
TEST(ProfileSet, KeepsTheChoiceAndReportsTheErrorWhenRelinkingFails) {
  Sandbox home;
  manage(home, {"profiles/work/.local/share/app.conf"},
         {.profiles = R"({"active": null, "profiles": {"work": {}}})"});
  // A regular file where the link needs a directory: apply cannot make it.
  home.write(".local", "not a directory");
  const RunResult r = home.kestl({"profile", "set", "work"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Set: Profile 'work' activated.\n");
  EXPECT_TRUE(r.err.starts_with("Error: ")) << r.err;
  EXPECT_NE(store_of(home).find("\"active\": \"work\""), std::string::npos);
  // The blocking file is left untouched rather than replaced.
  EXPECT_EQ(home.read(".local"), "not a directory");
  // No commit is made when relinking fails, even though the store now names work as active.
  EXPECT_EQ(last_subject(home), "setup\n");
}

// The first unset relinks .bashrc from work's variant back to common. The second finds active null
// and must succeed without changing anything.
TEST(ProfileUnset, DeactivatesAndRelinksThenHasNothingLeftToDo) {
  Sandbox home;
  manage(home, {"common/.bashrc", "profiles/work/.bashrc"}, {.profiles = k_two_profiles});
  const RunResult r = home.kestl({"profile", "unset"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("Unset: Profile 'work' deactivated.\n\nACTION      TARGET      \n"))
      << r.out;
  EXPECT_EQ(home.link_target(".bashrc"), home.repo() / "common/.bashrc");
  EXPECT_NE(store_of(home).find("\"active\": null"), std::string::npos);
  EXPECT_EQ(last_subject(home), "kestl: profile unset\n");

  const std::set<std::string> before = state_of(home);
  const RunResult again = home.kestl({"profile", "unset"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "No profile is currently active.\n");
  EXPECT_EQ(state_of(home), before);
}

// current reads the store as it stands. Without an active key it reports no profile, and an active
// name that is missing from profiles (ghost) is printed all the same.
TEST(ProfileCurrent, NamesTheActiveProfileAsStored) {
  struct Case {
    std::string store;
    std::string out;
  };
  const Case cases[] = {
      {"{}", "No profile is currently active. Using no-profile files.\n"},
      {k_two_profiles, "Active profile: work\n"},
      {R"({"active": "ghost", "profiles": {}})", "Active profile: ghost\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.store);
    Sandbox home;
    // No init is run; the store file alone is enough for current.
    home.write(home.repo() / ".kestl/profiles.json", c.store);
    const RunResult r = home.kestl({"profile", "current"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

// Only files that common lacks (.vimrc, .local/bin/tool) are copied to common before work is
// removed. .bashrc already has a common variant, and the .alias symlink is not a regular file, so
// neither is restored.
TEST(ProfileDel, MovesProfileOnlyFilesToCommonThenRemovesTheProfileAndRelinks) {
  Sandbox home;
  manage(home,
         {"common/.bashrc", "profiles/work/.bashrc", "profiles/work/.vimrc",
          "profiles/work/.local/bin/tool", "profiles/home/.vimrc"},
         {.profiles = k_two_profiles});
  ::chmod((home.repo() / "profiles/work/.local/bin/tool").c_str(), 0755);
  home.symlink(home.repo() / "profiles/work/.alias", ".vimrc");
  const RunResult r = home.kestl({"profile", "del", "work"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  Restored: .vimrc\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Restored: .local/bin/tool\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Restored: .bashrc"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Restored: .alias"), std::string::npos) << r.out;
  // The restore lines come before the Deleted notice, and the relink table follows it.
  EXPECT_NE(r.out.find("Deleted: Profile 'work' deleted.\n\nACTION"), std::string::npos) << r.out;

  EXPECT_EQ(home.read(home.repo() / "common/.vimrc"), "profiles/work/.vimrc");
  EXPECT_EQ(home.read(home.repo() / "common/.bashrc"), "common/.bashrc");
  EXPECT_EQ(stdfs::status(home.repo() / "common/.local/bin/tool").permissions(),
            static_cast<stdfs::perms>(0755));
  EXPECT_FALSE(home.exists(home.repo() / "common/.alias"));
  // The whole profile directory is gone, including the link that was not restored.
  EXPECT_FALSE(home.exists(home.repo() / "profiles/work"));
  EXPECT_EQ(home.read(home.repo() / "profiles/home/.vimrc"), "profiles/home/.vimrc");
  // work was active, so deleting it also resets active to null. home keeps its description.
  EXPECT_EQ(store_of(home),
            "{\n"
            "  \"active\": null,\n"
            "  \"profiles\": {\n"
            "    \"home\": {\n"
            "      \"description\": \"Home box\"\n"
            "    }\n"
            "  }\n"
            "}");
  // After the delete, HOME links to the restored common copies.
  EXPECT_EQ(home.link_target(".vimrc"), home.repo() / "common/.vimrc");
  EXPECT_EQ(home.link_target(".local/bin/tool"), home.repo() / "common/.local/bin/tool");
  EXPECT_EQ(home.link_target(".bashrc"), home.repo() / "common/.bashrc");
  // The subject spells the verb out as delete, although the command was del.
  EXPECT_EQ(last_subject(home), "kestl: profile delete work\n");
}

// Deletion is all or nothing: .vimrc alone could have been restored, but because tool cannot be,
// nothing may change.
TEST(ProfileDel, RemovesNothingWhenAFileCannotBeCopiedToCommon) {
  Sandbox home;
  // common/.local is a file, so common/.local/bin/tool cannot be made, also for root.
  manage(home, {"common/.local", "profiles/work/.vimrc", "profiles/work/.local/bin/tool"},
         {.profiles = R"({"active": null, "profiles": {"work": {}}})"});
  const std::set<std::string> before = state_of(home);
  const RunResult r = home.kestl({"profile", "del", "work"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("Error: ")) << r.err;
  EXPECT_EQ(r.out.find("Deleted:"), std::string::npos) << r.out;
  EXPECT_EQ(state_of(home), before);
}

// Renaming the active profile moves its directory, keeps its description, updates active, and
// relinks HOME to the new path.
TEST(ProfileRename, ActiveProfileMovesItsDirectoryKeepsItsDescriptionAndRelinks) {
  Sandbox home;
  manage(
      home, {"profiles/linux/.bashrc"},
      {.profiles = R"({"active": "linux", "profiles": {"linux": {"description": "Arch box"}}})"});
  // No terminal: with both names given nothing may be asked.
  const RunResult r = home.kestl({"profile", "rename", "linux", "archlinux"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("Renamed: Profile 'linux' renamed to 'archlinux'.\n\nACTION"))
      << r.out;
  // Each managed file holds its original repository path, so reading the old path under the new
  // directory proves it was moved and not recreated.
  EXPECT_EQ(home.read(home.repo() / "profiles/archlinux/.bashrc"), "profiles/linux/.bashrc");
  EXPECT_FALSE(home.exists(home.repo() / "profiles/linux"));
  EXPECT_EQ(home.link_target(".bashrc"), home.repo() / "profiles/archlinux/.bashrc");
  EXPECT_EQ(store_of(home),
            "{\n"
            "  \"active\": \"archlinux\",\n"
            "  \"profiles\": {\n"
            "    \"archlinux\": {\n"
            "      \"description\": \"Arch box\"\n"
            "    }\n"
            "  }\n"
            "}");
  EXPECT_EQ(last_subject(home), "kestl: profile rename linux archlinux\n");
}

// Names are trimmed on rename (" home " becomes home). With no --description the old one is kept,
// a given one is trimmed, and one made only of spaces becomes null.
TEST(ProfileRename, InactiveProfileTakesATrimmedDescriptionWithoutRelinking) {
  struct Case {
    std::vector<std::string> extra;
    std::string description;
  };
  const Case cases[] = {
      {{}, "\"Home box\""},
      {{"--description", "  Family PC  "}, "\"Family PC\""},
      {{"--description", "   "}, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    Sandbox home;
    // home has no directory yet: the new name gets an empty one.
    manage(home, {}, {.profiles = k_two_profiles});
    std::vector<std::string> args = {"profile", "rename", " home ", "house"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const RunResult r = home.kestl(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Renamed: Profile 'home' renamed to 'house'.\n");
    EXPECT_TRUE(stdfs::is_directory(home.repo() / "profiles/house"));
    EXPECT_NE(store_of(home).find("\"house\": {\n      \"description\": " + c.description),
              std::string::npos)
        << store_of(home);
    // Renaming an inactive profile leaves active on work and relinks nothing, so the output is the
    // single notice line.
    EXPECT_NE(store_of(home).find("\"active\": \"work\""), std::string::npos);
  }
}

TEST(ProfileRename, SameNamesChangeNothing) {
  Sandbox home;
  manage(home, {}, {.profiles = k_two_profiles});
  const std::set<std::string> before = state_of(home);
  // " work" trims to work, so both names are the same. The command succeeds without touching the
  // store, the tree or the history.
  const RunResult r = home.kestl({"profile", "rename", "work", " work"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Source and destination are the same.\n");
  EXPECT_EQ(state_of(home), before);
}

// Enter is typed as \r because input goes through a terminal.
TEST(ProfileRename, AsksForMissingNamesAndTheDescriptionOnATerminal) {
  struct Case {
    std::vector<std::string> args;
    std::string typed;
    std::vector<std::string> shown;
    std::string description;
  };
  // Row one: a blank name is refused with "Value cannot be empty." and asked again, and Enter at
  // the description keeps the old one. Row two: a typed description is trimmed. Row three: a name
  // given as an argument is not asked for, and a lone space at the description prompt keeps the
  // old value, unlike --description "   ", which stores null.
  const Case cases[] = {
      // Enter at the description prompt keeps the old description.
      {{},
       "  \rlinux\rarchlinux\r\r",
       {"Enter current profile name: ", "Value cannot be empty.",
        "Enter new profile name: ", "Enter description [Arch box]: "},
       "\"Arch box\""},
      {{}, "linux\rarchlinux\r  Laptop  \r", {"Enter description [Arch box]: "}, "\"Laptop\""},
      {{"linux"}, "archlinux\r \r", {"Enter new profile name: "}, "\"Arch box\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Sandbox home;
    manage(home, {"profiles/linux/.bashrc"},
           {.profiles = R"({"active": null, "profiles": {"linux": {"description": "Arch box"}}})"});
    std::vector<std::string> args = {"profile", "rename"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = home.kestl(args, {.stdin_text = c.typed, .tty = true});
    // On a terminal the error text ends up in out, so out is what gets streamed on failure.
    ASSERT_EQ(r.status, 0) << r.out;
    for (const auto& text : c.shown) {
      EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    }
    EXPECT_NE(r.out.find("Renamed: Profile 'linux' renamed to 'archlinux'."), std::string::npos);
    EXPECT_NE(store_of(home).find("\"archlinux\": {\n      \"description\": " + c.description),
              std::string::npos)
        << store_of(home);
  }
}

// work has no description, so the prompt shows no brackets. Enter then keeps it null.
TEST(ProfileRename, PromptShowsNoOldDescriptionWhenThereIsNone) {
  Sandbox home;
  manage(home, {}, {.profiles = k_two_profiles});
  const RunResult r =
      home.kestl({"profile", "rename", "work"}, {.stdin_text = "job\r\r", .tty = true});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Enter description: "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Enter description ["), std::string::npos) << r.out;
  EXPECT_NE(store_of(home).find("\"job\": {\n      \"description\": null"), std::string::npos);
}

// End of input at the description prompt comes before any change, so the command fails with status
// 1 and leaves everything as it was.
TEST(ProfileRename, EndOfInputAtAPromptChangesNothing) {
  Sandbox home;
  manage(home, {"profiles/linux/.bashrc"},
         {.profiles = R"({"active": null, "profiles": {"linux": {"description": "Arch box"}}})"});
  const std::set<std::string> before = state_of(home);
  // Ctrl+D at the description prompt, the last question before anything is changed.
  const RunResult r =
      home.kestl({"profile", "rename"}, {.stdin_text = "linux\rarchlinux\r\x04", .tty = true});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Error: Input ended before an answer was given"), std::string::npos)
      << r.out;
  EXPECT_EQ(state_of(home), before);

  // With a name missing and no terminal, rename refuses instead of prompting. It reports on stderr
  // here, since no terminal is involved.
  const RunResult piped = home.kestl({"profile", "rename", "linux"});
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err, "Error: Standard input is not a terminal\n");
  EXPECT_EQ(state_of(home), before);
}

// b and B differ only in case, and both are profiles. b is active and is the only one with a
// description.
const std::string k_listed_store =
    R"({"active": "b", "profiles": {"b": {"description": "Bee"}, "a": {}, "B": {}}})";

// Profile directories for the store k_listed_store, and a stray one that no profile owns.
void listing_repository(Sandbox& home) {
  // Each file holds its own path. ghost has a directory but no entry in the store, and
  // common/.bashrc is not a profile file at all.
  for (const char* file : {"profiles/b/.bashrc", "profiles/b/.config/x/y", "profiles/a/.bashrc",
                           "profiles/B/.bashrc", "profiles/ghost/.bashrc", "common/.bashrc"}) {
    home.write(home.repo() / file, file);
  }
  // The link in b is not counted, so b lists 2 files: .bashrc and .config/x/y.
  home.symlink(home.repo() / "profiles/b/.link", ".bashrc");
  // A profile directory with nothing in it, used by the --long row for the (no files) output.
  home.mkdir(home.repo() / "profiles/empty");
  home.write(home.repo() / ".kestl/profiles.json", k_listed_store);
}

// Byte order puts the uppercase B before a and b. The third row swaps in a store where b and ghost
// are not profiles, so they are left out of the variants line even though they hold .bashrc. The
// fourth row's store has no active key and still lists normally.
TEST(ProfileList, ListsProfilesInByteOrderAsAsked) {
  struct Case {
    std::vector<std::string> args;
    std::string store;
    std::string out;
  };
  const Case cases[] = {
      // Links are not counted.
      {{"list"},
       k_listed_store,
       "  B \u2014 no description [1 file(s)]\n"
       "  a \u2014 no description [1 file(s)]\n"
       "  b (active) \u2014 Bee [2 file(s)]\n"},
      {{"list", "a"}, k_listed_store, "  a \u2014 no description [1 file(s)]\n"},
      // ghost and b hold .bashrc too, but only profiles of the store are variants.
      {{"list", "--long"},
       R"({"active": null, "profiles": {"a": {}, "B": {"description": "Bravo"}}})",
       "  B \u2014 Bravo\n"
       "    .bashrc\n"
       "    .bashrc variants: B, a\n"
       "  a \u2014 no description\n"
       "    .bashrc\n"
       "    .bashrc variants: B, a\n"},
      {{"list", "--long", "empty"},
       R"({"profiles": {"empty": {}}})",
       "  empty \u2014 no description\n    (no files)\n"},
      {{"list", "--long"}, R"({"active": null, "profiles": {}})", "No profiles defined.\n"},
  };
  // One Sandbox for every row: the directories stay fixed, and each row overwrites only the store.
  Sandbox home;
  listing_repository(home);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.store);
    home.write(home.repo() / ".kestl/profiles.json", c.store);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "profile");
    const RunResult r = home.kestl(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(ProfileList, LessSendsTheListingThroughThePagerOnATerminal) {
  Sandbox home;
  listing_repository(home);
  // The pager prefixes every line with paged:, which proves the listing passed through it. --less
  // only pages on a terminal, hence tty.
  home.set_env("PAGER", "sed s/^/paged:/");
  const RunResult r = home.kestl({"profile", "list", "--less"}, {.tty = true});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("paged:  B \u2014 no description [1 file(s)]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("paged:  b (active) \u2014 Bee [2 file(s)]"), std::string::npos) << r.out;
}

TEST(ProfileList, AStoreNestedTooDeepIsAParseError) {
  Sandbox home;
  // The object counts as level 1, and the arrays start at column 27, after the 26-character
  // prefix. The 511 arrays at columns 27 to 537 reach depth 512, so the '[' at column 538 is the
  // first one past the limit, which the error reports.
  const std::string nested = std::string(50'000, '[') + std::string(50'000, ']');
  home.write(home.repo() / ".kestl/profiles.json", R"({"active": null, "notes": )" + nested + "}");
  const RunResult r = home.kestl({"profile", "list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(
      r.err,
      "Error: Failed to parse profiles file\n\nCaused by:\n    nesting deeper than 512 levels "
      "at line 1, column 538\n");
}

// The steps share one Sandbox and depend on their order: the store is empty at first, create makes
// work, set activates it, rename turns it into home, the two unsets deactivate and then find
// nothing, and del removes home.
TEST(ProfileOutput, LabelsNamesAndNoticesAreStyledWhenStylingIsForced) {
  // Notices are dimmed and stand alone; labels such as Created: are wrapped twice, once inside the
  // other.
  const std::string dim_same = sgr("Source and destination are the same.", 2) + "\n";
  struct Step {
    std::vector<std::string> args;
    std::string out_start;
  };
  const Step steps[] = {
      {{"list"}, sgr("No profiles defined.", 2) + "\n"},
      {{"create", "work"}, sgr(sgr("Created:", 1), 32) + " Profile 'work' created.\n"},
      {{"set", "work"}, sgr(sgr("Set:", 1), 32) + " Profile 'work' activated.\n"},
      {{"current"}, "Active profile: " + sgr("work", 36) + "\n"},
      {{"list", "--long"},
       "  " + sgr("work", 36) + sgr(sgr(" (active)", 1), 32) +
           " \u2014 no description\n    .bashrc\n    " + sgr(".bashrc", 2) + " variants: work\n"},
      {{"rename", "work", "work"}, dim_same},
      {{"rename", "work", "home"}, sgr(sgr("Renamed:", 1), 32) + " Profile 'work' renamed to"},
      {{"unset"}, sgr(sgr("Unset:", 1), 33) + " Profile 'home' deactivated.\n"},
      {{"unset"}, sgr("No profile is currently active.", 2) + "\n"},
      {{"del", "home"},
       "  " + sgr("Restored:", 32) + " .bashrc\n" + sgr(sgr("Deleted:", 1), 31) +
           " Profile 'home' deleted.\n"},
  };
  Sandbox home;
  ASSERT_EQ(home.kestl({"init"}).status, 0);
  // Forces styling even though output goes to a pipe.
  home.set_env("CLICOLOR_FORCE", "1");
  for (const auto& step : steps) {
    std::vector<std::string> args = step.args;
    SCOPED_TRACE(args[0]);
    args.insert(args.begin(), "profile");
    const RunResult r = home.kestl(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with(step.out_start)) << r.out;
    // Giving work a file right after create lets list --long show a variant and lets del restore a
    // .bashrc at the end.
    if (step.args == std::vector<std::string>{"create", "work"}) {
      home.write(home.repo() / "profiles/work/.bashrc", "work");
    }
  }
}

}  // namespace
}  // namespace kestl::test
