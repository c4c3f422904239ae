/*
 * Exercises the list command end to end in a sandboxed HOME: the table, source, tree and long
 * views, profile selection, the informational empty cases, paging, export of the file list as a
 * JSON document and import of such a document to create links. Most tests build a repository with
 * make_profiled_home or make_repository, run kestl through the sandbox and compare exit status,
 * stdout and stderr exactly, then inspect HOME. Failure cases take a home_state snapshot before
 * the run to show that nothing changed.
 */
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fifo_reader.hpp"
#include "support/repository.hpp"
#include "support/sandbox.hpp"
#include "support/symbols.hpp"

namespace kestl::test {
namespace {

namespace stdfs = std::filesystem;

// With work active: .bashrc in three storages, a shared nested file, a file only work has and
// one only the inactive profile home has. Each file holds its own repository path, so its size
// is that path's length.
void make_profiled_home(Sandbox& home) {
  // The last argument names the active profile, so work's .bashrc shadows the common and home
  // variants, and home's .zshrc stays out of the default views.
  make_repository(home,
                  {"common/.bashrc", "common/.config/nvim/init.lua", "profiles/work/.bashrc",
                   "profiles/home/.bashrc", "profiles/work/.gitconfig", "profiles/home/.zshrc"},
                  "\"work\"");
}

// One repository is viewed with six flag combinations, and every view ends with the same footer.
TEST(List, ViewsOfTheActiveProfilesFiles) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // Each column is padded to its widest cell, including the last: FILEPATH is widened to the 23
  // characters of ~/.config/nvim/init.lua, and PROFILE to the 10 of "no profile" plus two spaces.
  const std::string table =
      "PROFILE     FILEPATH               \n"
      "work        ~/.bashrc              \n"
      "no profile  ~/.config/nvim/init.lua\n"
      "work        ~/.gitconfig           \n";
  // The source view shows where each effective file lives in the repository, so the work rows
  // point into profiles/work, not common.
  const std::string source =
      "PROFILE     PATH                                    \n"
      "work        ~/.dotfiles/profiles/work/.bashrc       \n"
      "no profile  ~/.dotfiles/common/.config/nvim/init.lua\n"
      "work        ~/.dotfiles/profiles/work/.gitconfig    \n";
  const std::string tree =
      "├── .bashrc\n"
      "├── .config\n"
      "│   └── nvim\n"
      "│       └── init.lua\n"
      "└── .gitconfig\n";
  // Sizes are the lengths of the stored paths: "profiles/work/.bashrc" is 21 bytes,
  // "common/.config/nvim/init.lua" is 28 and "profiles/work/.gitconfig" is 24. The indented line
  // lists the other storages that also hold ~/.bashrc.
  const std::string long_view =
      "PROFILE     FILEPATH                 TYPE  SIZE\n"
      "work        ~/.bashrc                file  21 B\n"
      "    ~/.bashrc variants: home, no profile\n"
      "no profile  ~/.config/nvim/init.lua  file  28 B\n"
      "work        ~/.gitconfig             file  24 B\n";
  // Adding --long to --source or --tree leaves their output unchanged, so only the plain table
  // gains the TYPE and SIZE columns.
  const Case cases[] = {
      {{"list"}, table},
      {{"list", "--source"}, source},
      {{"list", "--source", "--long"}, source},
      {{"list", "--tree"}, tree},
      {{"list", "--tree", "--long"}, tree},
      {{"list", "--long"}, long_view},
  };
  Sandbox home;
  make_profiled_home(home);
  // The sandbox is shared across cases because listing must not change anything.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const RunResult r = home.kestl(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    // The count is 3 because the shadowed .bashrc variants and home's .zshrc are not effective
    // under work.
    EXPECT_EQ(r.out, c.out + "\n3 file(s) managed\n");
    EXPECT_EQ(r.err, "");
  }
}

// --profile shows exactly one storage. Four spellings all select common, and "default" selects
// files stored directly at the repository root.
TEST(List, ProfileShowsOneStorageWithAnyNoProfileSpelling) {
  struct Case {
    std::string profile;
    std::string out;
  };
  // Only the common storage's files appear, even though work also has a .gitconfig.
  const std::string shared =
      "PROFILE     FILEPATH               \n"
      "no profile  ~/.bashrc              \n"
      "no profile  ~/.config/nvim/init.lua\n"
      "\n2 file(s) managed\n";
  // Headers narrow to fit: with "home" as the widest profile cell, the PROFILE column is 4
  // characters plus two spaces.
  const Case cases[] = {
      {"home",
       "PROFILE  FILEPATH \n"
       "home     ~/.bashrc\n"
       "home     ~/.zshrc \n"
       "\n2 file(s) managed\n"},
      {"no-profile", shared},
      {"no profile", shared},
      {"no_profile", shared},
      {"common", shared},
      {"default",
       "PROFILE  FILEPATH\n"
       "default  ~/.vimrc\n"
       "\n1 file(s) managed\n"},
  };
  Sandbox home;
  make_profiled_home(home);
  // A file at the repository root, outside common and profiles, forms the storage reported as
  // "default".
  home.write(home.repo() / ".vimrc", "legacy");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    const RunResult r = home.kestl({"list", "--profile", c.profile});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

// Sibling directories are merged into one branch per name, and each level is sorted by name. For
// example, ".config" comes before ".zshenv", and "init.lua" before "lua".
TEST(List, TreeMergesDirectoriesAndOrdersEachLevelByName) {
  struct Case {
    std::vector<std::string> files;
    std::string out;
  };
  const Case cases[] = {
      {{"common/.config/nvim/init.lua", "common/.bashrc"},
       "├── .bashrc\n"
       "└── .config\n"
       "    └── nvim\n"
       "        └── init.lua\n"},
      {{"common/.zshenv", "common/.config/zsh/.zshrc", "common/.config/nvim/lua/plugins.lua",
        "common/.config/nvim/init.lua"},
       "├── .config\n"
       "│   ├── nvim\n"
       "│   │   ├── init.lua\n"
       "│   │   └── lua\n"
       "│   │       └── plugins.lua\n"
       "│   └── zsh\n"
       "│       └── .zshrc\n"
       "└── .zshenv\n"},
      // A name that is a file in one storage and a directory in another is one node.
      {{"common/.config-b", "common/.config/a", ".config/a/b"},
       "├── .config\n"
       "│   └── a\n"
       "│       └── b\n"
       "└── .config-b\n"},
  };
  // Each case needs its own repository, so a fresh sandbox is built every time.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files.front());
    Sandbox home;
    make_repository(home, c.files);
    const RunResult r = home.kestl({"list", "--tree"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The footer counts every stored file, even when two of them collide on the same tree node, as
    // in the third case.
    EXPECT_EQ(r.out, c.out + "\n" + std::to_string(c.files.size()) + " file(s) managed\n");
  }
}

// When the repository is outside HOME, the source column shows the absolute path instead of a ~
// form.
TEST(List, SourceOutsideHomeIsShownWhole) {
  Sandbox home;
  const stdfs::path repo = home.root() / "elsewhere";
  // Writing the config file moves the repository to a directory beside HOME, under the sandbox
  // root.
  home.write(home.config_path(), "[core]\nrepo = \"" + repo.string() + "\"\n");
  home.write(repo / "common/.bashrc", "x");
  const RunResult r = home.kestl({"list", "--source"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string path = (repo / "common/.bashrc").string();
  // "PATH" is padded with path.size() - 4 spaces, so the header is exactly as wide as the single
  // absolute path below it.
  EXPECT_EQ(r.out, "PROFILE     PATH" + std::string(path.size() - 4, ' ') + "\nno profile  " +
                       path + "\n\n1 file(s) managed\n");
}

// Every empty situation prints an info line on stdout and exits 0, and an export in that situation
// creates no file.
TEST(List, NothingToShowIsInformationAndSuccess) {
  struct Case {
    std::string name;
    bool repository;
    std::vector<std::string> files;
    std::vector<std::string> args;
    std::string message;
  };
  const std::string uninitialized = "Repository not initialized. Run `kestl init` first.";
  const std::string no_files = "No managed files. Run `kestl add <file>` to start.";
  // The "inactive profile only" and "nothing to export" repositories hold a single file under
  // profiles/home, so nothing is effective for the active profile.
  const Case cases[] = {
      {"no repository", false, {}, {"list", "--tree"}, uninitialized},
      {"no repository, export", false, {}, {"list", "--export", "out.json"}, uninitialized},
      {"no files", true, {}, {"list"}, no_files},
      {"no files, export", true, {}, {"list", "--export", "out.json"}, no_files},
      {"inactive profile only",
       true,
       {"profiles/home/.zshrc"},
       {"list", "--long"},
       "No managed files for the active profile. Use --profile to inspect another profile."},
      {"empty storage",
       true,
       {"profiles/home/.zshrc"},
       {"list", "--profile", "ghost"},
       "No managed files for the specified profile."},
      {"nothing to export",
       true,
       {"profiles/home/.zshrc"},
       {"list", "--export", "out.json"},
       "No managed files to export."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox home;
    if (c.repository) {
      make_repository(home, c.files);
    }
    const RunResult r = home.kestl(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, k_info + c.message + "\n");
    EXPECT_EQ(r.err, "");
    // Export cases must not create out.json when there is nothing to write.
    EXPECT_FALSE(home.exists("out.json"));
  }
}

TEST(List, InvalidProfileNameFails) {
  Sandbox home;
  make_profiled_home(home);
  // The rejected names are a path with a separator, a parent reference, a name with a leading
  // space, and the empty string. Each fails with exit 1 and an empty stdout.
  for (const char* name : {"work/x", "..", " work", ""}) {
    SCOPED_TRACE(name);
    const RunResult r = home.kestl({"list", "--profile", name});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: Invalid profile name '" + std::string(name) +
                         "'. Use a single name without path separators.\n");
  }
}

TEST(List, LessSendsTheViewThroughThePagerOnATerminal) {
  Sandbox home;
  make_profiled_home(home);
  // The pager is a sed command that prefixes every line with "paged:", so paged output can be told
  // apart from direct output.
  home.set_env("PAGER", "sed s/^/paged:/");
  // The run is given a terminal because --less pages only on one; the test name states this rule.
  const RunResult r = home.kestl({"list", "--less", "--tree"}, {.tty = true});
  EXPECT_EQ(r.status, 0) << r.out;
  // The prefix on both the first tree row and the footer shows that the whole view, footer
  // included, went through the pager.
  EXPECT_NE(r.out.find("paged:\u251c\u2500\u2500 .bashrc"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("paged:3 file(s) managed"), std::string::npos) << r.out;
}

// The export of the profiled home: the active profile's three files.
const std::string k_export = R"({
  "version": 1,
  "files": [
    ".bashrc",
    ".config/nvim/init.lua",
    ".gitconfig"
  ]
})";

// Both a ~ path and a relative path land under HOME, and missing parent directories are created on
// the way.
TEST(List, ExportWritesTheDocumentIntoNewDirectories) {
  struct Case {
    std::string target;
    stdfs::path written;  // HOME-relative
  };
  const Case cases[] = {
      {"~/exports/new/files.json", "exports/new/files.json"},
      {"rel/files.json", "rel/files.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    Sandbox home;
    make_profiled_home(home);
    // Export takes precedence: the import file is not even read.
    const RunResult r = home.kestl({"list", "--export", c.target, "--import", "missing.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The confirmation names the absolute path of the written file.
    EXPECT_EQ(r.out, "Exported 3 file(s) to " + home.path(c.written).string() + "\n");
    EXPECT_EQ(home.read(c.written), k_export);
  }
}

// The old content is longer than the new document, so the exact comparison shows the file was
// truncated rather than overwritten in place. The home profile contributes .bashrc and .zshrc.
TEST(List, ExportReplacesAFileAndHonoursProfile) {
  Sandbox home;
  make_profiled_home(home);
  home.write("files.json", "old content that is longer than the new one, by far, really");
  const RunResult r = home.kestl({"list", "--export", "files.json", "--profile", "home"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(home.read("files.json"),
            "{\n  \"version\": 1,\n  \"files\": [\n    \".bashrc\",\n"
            "    \".zshrc\"\n  ]\n}");
}

// blocker is a regular file, so blocker/files.json cannot get its directory; taken.json is a
// directory, so it cannot be written as a file. Each failure names the failed step.
TEST(List, ExportFailuresNameTheStepAndTheFile) {
  Sandbox home;
  make_profiled_home(home);
  home.write("blocker", "");
  home.mkdir("taken.json");
  const RunResult no_dir = home.kestl({"list", "--export", "blocker/files.json"});
  EXPECT_EQ(no_dir.status, 1);
  EXPECT_TRUE(no_dir.err.starts_with("Error: Failed to create export directory\n\nCaused by:\n"))
      << no_dir.err;
  const RunResult onto_dir = home.kestl({"list", "--export", "taken.json"});
  EXPECT_EQ(onto_dir.status, 1);
  EXPECT_TRUE(onto_dir.err.starts_with("Error: Failed to write export file: " +
                                       home.path("taken.json").string() + "\n\nCaused by:\n"))
      << onto_dir.err;
  // The failed directory creation left the blocking file untouched.
  EXPECT_EQ(home.read("blocker"), "");

  // A device is written into, not replaced, and its refusal is the error.
  const RunResult full = home.kestl({"list", "--export", "/dev/full"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.out, "");
  EXPECT_EQ(full.err,
            "Error: Failed to write export file: /dev/full\n\nCaused by:\n"
            "    /dev/full: No space left on device\n");
  struct stat st {};
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  // The path is still a character device after the run, so the export did not replace it with a
  // regular file.
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// The export target is itself a managed file, linked from HOME by apply.
TEST(List, ExportWritesThroughALinkIntoTheManagedFile) {
  Sandbox home;
  make_repository(home, {"common/.bashrc", "common/exports/files.json"});
  ASSERT_EQ(home.kestl({"apply", "--quiet"}).status, 0);
  const RunResult r = home.kestl({"list", "--export", "exports/files.json"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The count of 2 includes the export file, because it is one of the managed files.
  EXPECT_EQ(r.out, "Exported 2 file(s) to " + home.path("exports/files.json").string() + "\n");
  // The symlink survives and the document lands in the repository file behind it.
  EXPECT_EQ(home.link_target("exports/files.json"), home.repo() / "common/exports/files.json");
  EXPECT_EQ(home.read(home.repo() / "common/exports/files.json"),
            "{\n  \"version\": 1,\n  \"files\": [\n    \".bashrc\",\n"
            "    \"exports/files.json\"\n  ]\n}");
  const RunResult check = home.kestl({"apply", "--check"});
  // apply --check still succeeds, so the link is still what apply expects.
  EXPECT_EQ(check.status, 0) << check.out;
}

TEST(List, ExportWritesIntoAFifoWithoutReplacingIt) {
  Sandbox home;
  make_profiled_home(home);
  // The FIFO is created before kestl runs. Opening a FIFO for writing blocks until a reader
  // exists, so the reader is started first.
  ASSERT_EQ(::mkfifo(home.path("pipe.json").c_str(), 0600), 0);
  FifoReader reader(home.path("pipe.json"));
  const RunResult r = home.kestl({"list", "--export", "pipe.json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(reader.finish(), k_export);
  struct stat st {};
  ASSERT_EQ(::lstat(home.path("pipe.json").c_str(), &st), 0);
  // lstat shows the path is still a FIFO, not a regular file put in its place.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A target of "-" prints only the document and a newline to stdout, with no confirmation line.
TEST(List, ExportToADashWritesTheDocumentAloneToStandardOutput) {
  Sandbox home;
  make_profiled_home(home);
  const std::set<std::string> before = home_state(home);
  const RunResult r = home.kestl({"list", "--export", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, k_export + "\n");
  EXPECT_EQ(r.err, "");
  // HOME is unchanged, so no file named "-" was created.
  EXPECT_EQ(home_state(home), before);
}

TEST(List, ImportLinksReplacesWrongLinksAndWarnsAboutTheRest) {
  Sandbox home;
  make_profiled_home(home);
  // .local exists in common only as a directory, so it gives no source file for the import.
  home.mkdir(home.repo() / "common/.local");
  // The existing link points at the home profile's .bashrc, which is wrong under work, so import
  // replaces it.
  home.symlink(".gitconfig", home.repo() / "profiles/home/.bashrc");  // wrong: replaced
  home.write(".profile", "mine");
  home.write(home.repo() / "common/.profile", "stored");  // HOME holds a real file: kept
  home.write("files.json", R"({"comment": "unknown keys are ignored", "version": 1, "files": [
    ".bashrc", ".config/nvim/init.lua", ".gitconfig", ".zshrc", ".profile", ".local",
    "x/../.bashrc", ".kestl/profiles.json"]})");
  const RunResult r = home.kestl({"list", "--import", "~/files.json"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Of the 8 entries, 3 are created: .bashrc, init.lua and the relinked .gitconfig. Two count as
  // skipped: .profile, despite its warning, and x/../.bashrc, which normalizes to .bashrc after
  // that link is made. The other 3 have no source.
  EXPECT_EQ(r.out, "Imported: 3 created, 2 skipped (already correct), 3 not found in repo\n");
  EXPECT_EQ(r.err,
            "  Warning: '.zshrc' has no source for the active profile, skipping\n"
            "  Warning: '.profile' already exists in HOME and is not a symlink, skipping\n"
            "  Warning: '.local' has no source for the active profile, skipping\n"
            "  Warning: '.kestl/profiles.json' has no source for the active profile, skipping\n");
  EXPECT_EQ(home.link_target(".bashrc"), home.repo() / "profiles/work/.bashrc");
  EXPECT_EQ(home.link_target(".config/nvim/init.lua"),
            home.repo() / "common/.config/nvim/init.lua");
  EXPECT_EQ(home.link_target(".gitconfig"), home.repo() / "profiles/work/.gitconfig");
  EXPECT_EQ(home.read(".profile"), "mine");
  EXPECT_FALSE(home.exists(".zshrc"));
  EXPECT_FALSE(home.exists(".local"));
  // The entry x/../.bashrc is normalized, so no x directory is created in HOME.
  EXPECT_FALSE(home.exists("x"));
  EXPECT_FALSE(home.exists(".kestl")) << "the repository's own files are never linked";

  // A second import finds everything in place, and an export made here imports the same way.
  const RunResult again = home.kestl({"list", "--import", "files.json"});
  // On the second run all 5 entries that resolved are skipped: the three links, the x/../.bashrc
  // alias and .profile.
  EXPECT_EQ(again.out, "Imported: 0 created, 5 skipped (already correct), 3 not found in repo\n");
  ASSERT_EQ(home.kestl({"list", "--export", "out.json"}).status, 0);
  const RunResult exported = home.kestl({"list", "--import", "out.json"});
  // The export covers the 4 effective files, now including common/.profile. Importing it skips all
  // four, .profile with its warning again.
  EXPECT_EQ(exported.out,
            "Imported: 0 created, 4 skipped (already correct), 0 not found in repo\n");
  EXPECT_EQ(exported.err,
            "  Warning: '.profile' already exists in HOME and is not a symlink, skipping\n");
}

TEST(List, ImportRefusesEntriesOutsideHomeBeforeLinkingAnything) {
  // The entries are an absolute path, two escapes from HOME, the empty string, and three spellings
  // that resolve to HOME itself.
  for (const char* entry :
       {"/etc/passwd", "../outside", ".config/../../outside", "", ".", "a/..", "./"}) {
    SCOPED_TRACE(entry);
    Sandbox home;
    make_profiled_home(home);
    home.write("files.json",
               std::string(R"({"version": 1, "files": [".bashrc", ")") + entry + "\"]}");
    const std::set<std::string> before = home_state(home);
    const RunResult r = home.kestl({"list", "--import", "files.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "Error: Invalid HOME-relative path in import file: " + std::string(entry) + "\n");
    // The valid .bashrc entry listed first is not linked either, so validation runs over the whole
    // list before any link is made.
    EXPECT_EQ(home_state(home), before);
  }
}

TEST(List, ImportFileProblems) {
  struct Case {
    std::string name;
    std::string content;  // none: no file
    std::string err_start;
  };
  // Parse failures share this heading; each case adds the start of the parser's own message.
  const std::string parse = "Error: Failed to parse import file (invalid JSON)\n\nCaused by:\n    ";
  // An empty content means no import file is written at all.
  const Case cases[] = {
      {"missing file", "", "Error: Failed to read import file\n\nCaused by:\n    No such file"},
      {"not JSON", "{\"version\": 1,", parse + "parse error"},
      {"no files", R"({"version": 1})", parse + "missing field `files`"},
      {"no version", R"({"files": []})", parse + "missing field `version`"},
      {"version text", R"({"version": "1", "files": []})", parse + "invalid type"},
      {"files not strings", R"({"version": 1, "files": [1]})", parse + "type must be string"},
      {"array", R"([1, []])", parse + "invalid type"},
      {"nested 50,000 deep", std::string(50'000, '[') + std::string(50'000, ']'),
       parse + "nesting deeper than 512 levels at line 1, column 513\n"},
      {"version 2", R"({"version": 2, "files": [".bashrc"]})",
       "Error: Unsupported export version: 2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox home;
    make_profiled_home(home);
    if (!c.content.empty()) {
      home.write("files.json", c.content);
    }
    const RunResult r = home.kestl({"list", "--import", "files.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with(c.err_start)) << r.err;
    // No case links anything, not even the .bashrc named in the version 2 document.
    EXPECT_FALSE(home.exists(".bashrc"));
  }
}

TEST(List, ImportOfNoFilesIsInformation) {
  Sandbox home;
  make_profiled_home(home);
  home.write("files.json", R"({"version": 1, "files": []})");
  const RunResult r = home.kestl({"list", "--import", "files.json"});
  EXPECT_EQ(r.status, 0) << r.err;
  // An empty files array is informational and exits 0, as with the empty list cases.
  EXPECT_EQ(r.out, k_info + "No files in import file.\n");
}

TEST(List, ImportFailsWhenAParentInHomeIsAFile) {
  Sandbox home;
  make_profiled_home(home);
  // A regular file sits where the .config directory is needed, so creating .config/nvim must fail.
  home.write(".config", "a file where a directory belongs");
  home.write("files.json", R"({"version": 1, "files": [".config/nvim/init.lua"]})");
  const RunResult r = home.kestl({"list", "--import", "files.json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("Error: Failed to create directory: " +
                                home.path(".config/nvim").string() + "\n\nCaused by:\n"))
      << r.err;
  // The blocking file is left untouched by the failed import.
  EXPECT_EQ(home.read(".config"), "a file where a directory belongs");
}

}  // namespace
}  // namespace kestl::test
