/*
 * Tests the picker at three depths. list_candidates and pick_file are called in this process with
 * a Home that points HOME at a temporary directory. The test driver is run in a Sandbox on a
 * pseudo-terminal or a pipe, and its output bytes and exit status are checked. The driver also
 * runs inside a private tmux server, whose final screen is compared line by line. Helpers write
 * managed files into the sandbox's common/ directory and give the source paths that a pick should
 * print.
 */
#include "pick/pick.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "repo/config.hpp"
#include "support/captured_fd.hpp"
#include "support/sandbox.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

#ifndef KESTL_PICK_DRIVER
#error "KESTL_PICK_DRIVER must name the picker's test driver"
#endif

namespace kestl::pick {
namespace {

namespace stdfs = std::filesystem;
using test::RunOptions;
using test::RunResult;
using test::Sandbox;
using test::ScopedCwd;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

// The same title the driver uses by default.
const char* const k_title = "Select a file\n-------------\n";

// `picked` is the path `expected` when `ok`, else the error whose message is `expected`.
void expect_pick(const Result<std::string>& picked, bool ok, const std::string& expected) {
  if (ok) {
    // An ASSERT in a helper returns from the helper only; the streamed message shows the
    // unexpected error.
    ASSERT_TRUE(picked.has_value()) << picked.error().message();
    EXPECT_EQ(*picked, expected);
  } else {
    ASSERT_FALSE(picked.has_value());
    EXPECT_EQ(picked.error().message(), expected);
  }
}

// A HOME with a repository at ~/.dotfiles, for calling pick_file in this process.
struct Home {
  TempDir dir;
  // Members initialize in declaration order: home needs dir, and the environment and repository
  // members after it need home.
  stdfs::path home = dir.path() / "home";
  // HOME points at the temporary home while this object lives, so pick_file reads targets like '~'
  // against it.
  ScopedEnv home_variable{"HOME", home.string()};
  // Unset for the lifetime of Home, so the calling environment's value plays no part.
  ScopedEnv xdg{"XDG_CONFIG_HOME", std::nullopt};
  // The repository root is ~/.dotfiles, with the default configuration.
  repo::Repo repo{repo::Config{}, home / ".dotfiles", home};
};

TEST(ListCandidates, ScannedFilesByHomePathThenProfileFilesTheScanLeftOut) {
  Home h;
  const stdfs::path& root = h.repo.root;
  // A scanned entry for `rel`, stored under common/ or under profiles/<profile>/.
  const auto file = [&](const std::string& profile, const std::string& rel) {
    return repo::ManagedFile{profile, rel,
                             root / (profile == "common" ? "common" : "profiles/" + profile) / rel};
  };
  // Two copies of .bashrc show which copy wins; the common file profiles/work/taken has a HOME
  // path that looks like a profile key.
  const std::vector<repo::ManagedFile> scanned = {
      file("common", ".bashrc"),
      file("work", ".bashrc"),
      file("common", "a.b"),
      file("common", "a/b"),
      file("common", "Zed"),
      file("home", ".gitconfig"),
      file("common", "profiles/work/taken"),
  };
  // The sources must exist because the profile walk also finds the scanned profile files, which
  // only the source set keeps out.
  for (const auto& f : scanned) {
    write_file(f.source, "scanned\n");
  }
  // Stored under profiles/ but not scanned (kept out by ignore patterns).
  write_file(root / "profiles/work/secret.key", "x");
  write_file(root / "profiles/work/.config/app/state", "x");
  write_file(root / "profiles/work/a/b", "x");                  // a scanned file has this HOME path
  write_file(root / "profiles/home/profiles/work/taken", "x");  // a scanned file has this one too
  write_file(root / "profiles/work/taken", "x");  // HOME path "taken", but the key is taken
  write_file(root / "profiles/loose-file", "x");  // not in a profile directory
  write_file(h.dir.path() / "outside/dir/file", "x");
  write_file(h.dir.path() / "outside/target", "x");
  // Links inside a profile and a linked profile directory: none of them may reach the list.
  stdfs::create_directory_symlink(h.dir.path() / "outside/dir", root / "profiles/work/linked-dir");
  stdfs::create_symlink(h.dir.path() / "outside/target", root / "profiles/work/linked-file");
  stdfs::create_directory_symlink(h.dir.path() / "outside", root / "profiles/linked-profile");

  const auto value = [&](const std::string& storage, const std::string& rel) {
    return (root / storage / rel).string();
  };
  // Sorted as bytes: the dotfiles first, then 'Zed' before the lowercase names, then the profile
  // keys.
  const std::vector<Candidate> expected = {
      {".bashrc", value("profiles/work", ".bashrc")},  // the copy met last
      {".gitconfig", value("profiles/home", ".gitconfig")},
      {"Zed", value("common", "Zed")},
      {"a.b", value("common", "a.b")},  // bytes: '.' sorts before '/'
      {"a/b", value("common", "a/b")},
      {"profiles/work/.config/app/state", value("profiles/work", ".config/app/state")},
      {"profiles/work/secret.key", value("profiles/work", "secret.key")},
      {"profiles/work/taken", value("common", "profiles/work/taken")},
  };
  EXPECT_EQ(list_candidates(h.repo, scanned), expected);
}

TEST(ListCandidates, NothingWithoutARepository) {
  Home h;
  // No repository on disk: profiles/ cannot be listed, and value_or turns that into an empty list.
  EXPECT_EQ(list_candidates(h.repo, {}), std::vector<Candidate>{});
}

TEST(PickFile, TargetInManagedModeNamesAManagedFileOrDirectory) {
  Home h;
  // .config/git/x makes .config a managed directory; nvim/lua exists only in the work profile,
  // which still counts.
  for (const char* rel : {"common/.bashrc", "common/.config/nvim/init.vim",
                          "profiles/work/.config/nvim/lua/plugins.lua", "common/.config/git/x"}) {
    write_file(h.repo.root / rel, "x");
  }
  // The HOME tree does not decide: ~/.config/nvim exists there but matches through the scan, and
  // local-only exists only in HOME and is rejected.
  stdfs::create_directories(h.home / ".config/nvim");
  write_file(h.home / ".config/local-only", "x");
  const std::string home = h.home.string();
  struct Case {
    std::string target;
    const char* cwd;       // relative to HOME
    std::string expected;  // the HOME-relative path, or the error
    bool ok;
  };
  // '~' and '$HOME' give the empty HOME-relative path; a reading from the current directory is
  // tried after the HOME one.
  const Case cases[] = {
      {".bashrc", "", ".bashrc", true},
      {"~/.bashrc", "", ".bashrc", true},
      {"$HOME/.bashrc", "", ".bashrc", true},
      {"~/~/.bashrc", "", ".bashrc", true},
      {home + "/.bashrc", "", ".bashrc", true},
      {"~", "", "", true},
      {"$HOME", ".config", "", true},
      {"~/.config/nvim", "", ".config/nvim", true},
      {"~/.config/nvim/", "", ".config/nvim", true},
      {".config/nvim/lua", "", ".config/nvim/lua", true},
      {"init.vim", ".config/nvim", ".config/nvim/init.vim", true},  // after HOME, the cwd
      {".bashrc", ".config/nvim", ".bashrc", true},                 // HOME first
      {"../.bashrc", ".config", ".bashrc", true},
      {"./.bashrc", ".config", ".bashrc", true},  // under HOME, as targets read it last
      {"~/.config/nvi", "", "File is not managed by kestl: ~/.config/nvi", false},
      {"local-only", ".config", "File is not managed by kestl: local-only", false},
      {"nope", "", "File is not managed by kestl: nope", false},
      {"/etc/passwd", "", "File is not managed by kestl: /etc/passwd", false},
      {"config", "", repo::config_path().string(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " in ~/" + c.cwd);
    // Each case runs from its own directory under HOME.
    const ScopedCwd cwd(h.home / c.cwd);
    const auto picked = pick_file(h.repo, c.target, k_title, false);
    expect_pick(picked, c.ok, c.expected);
  }
}

TEST(PickFile, TargetInAnyFileModeMustExistAnywhere) {
  Home h;
  write_file(h.home / ".profile", "x");
  write_file(h.dir.path() / "elsewhere", "x");
  stdfs::create_symlink("missing-target", h.home / "dangling");
  const std::string home = h.home.string();
  struct Case {
    std::string target;
    std::string expected;
    bool ok;
  };
  // Relative targets resolve against HOME here; a dangling link fails, and 'config' is returned
  // even if the file is absent.
  const Case cases[] = {
      {"~/.profile", home + "/.profile", true},
      {".profile", home + "/.profile", true},
      {"~", home, true},
      {(h.dir.path() / "elsewhere").string(), (h.dir.path() / "elsewhere").string(), true},
      {"missing", "File does not exist: " + home + "/missing", false},
      {"~/dangling", "File does not exist: " + home + "/dangling", false},
      {"config", repo::config_path().string(), true},  // no check that it exists
  };
  const ScopedCwd cwd(h.home);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const auto picked = pick_file(h.repo, c.target, "Add file\n--------\n", true);
    expect_pick(picked, c.ok, c.expected);
  }
}

TEST(PickFile, NoManagedFilesFailsBeforeDrawingAnything) {
  Home h;
  // Standard output is captured as a terminal, so anything the picker drew would show; the empty
  // list is found before any screen area exists.
  test::CapturedFd out(STDOUT_FILENO, test::CapturedFd::Kind::terminal);
  const auto picked = pick_file(h.repo, std::nullopt, k_title, false);
  EXPECT_EQ(out.finish(), "");
  ASSERT_FALSE(picked.has_value());
  EXPECT_EQ(picked.error().message(), "No managed files found");
}

// ---------------------------------------------------------------------------------------------
// The picker as a user meets it: the test driver in a throwaway HOME, on a pseudo-terminal (keys
// typed once it has shown something) or in tmux (a real terminal that answers cursor queries).

// Stores the files in common/ of the sandbox's repository.
void manage(const Sandbox& box, const std::vector<std::string>& rels) {
  for (const auto& rel : rels) {
    box.write(".dotfiles/common/" + rel, rel + "\n");
  }
}

// .config/nvim/init.vim and count - 1 more files, 15 of them ("file01" …) sorting after it.
std::vector<std::string> files(int count) {
  // The list's first entry: '.' sorts before 'f', so it stays ahead of the numbered files.
  std::vector<std::string> rels = {".config/nvim/init.vim"};
  for (int i = 1; i < count; ++i) {
    // Zero padding makes byte order follow the numbers: file01 to file09, then file10.
    rels.push_back((i < 10 ? "file0" : "file") + std::to_string(i));
  }
  return rels;
}

RunResult drive(Sandbox& box, std::vector<std::string> args, const RunOptions& options = {}) {
  // The driver's path goes first, as the program to run.
  args.insert(args.begin(), KESTL_PICK_DRIVER);
  return box.run(args, options);
}

// The path a pick prints for a file stored by manage.
std::string source(const Sandbox& box, const std::string& rel) {
  return (box.repo() / "common" / rel).string();
}

// The exact bytes that actions_block writes, painted with k_bold and k_magenta.
const std::string k_list_actions =
    "\x1b[1mActions:\x1b[0m \x1b[35m\u2191\u2193: navigate   enter: select   ctrl+c: cancel\x1b[0m";
const std::string k_search_actions =
    "\x1b[1mActions:\x1b[0m \x1b[35menter: skip   text+enter: search   ctrl+c: cancel\x1b[0m";

TEST(PickerOnATerminal, DownArrowPicksTheSecondFile) {
  Sandbox box;
  manage(box, {".bashrc", ".gitconfig", ".vimrc"});
  // Down arrow, then Enter as a carriage return; tty runs the driver on a pseudo-terminal, which
  // turns each \n it writes into \r\n.
  const RunResult r = drive(box, {"pick"}, {.stdin_text = "\x1b[B\r", .tty = true});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\r\n" + k_list_actions + "\r\n\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Select a file\r\n-------------\r\n:\r\n> .bashrc\r\n  .gitconfig\r\n  "
                       ".vimrc"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  .bashrc\r\n> .gitconfig\r\n"), std::string::npos) << r.out;
  // Three files are under the threshold, so no search step is shown.
  EXPECT_EQ(r.out.find("Search file"), std::string::npos);
  // The output ends with what restore_screen writes, right before the result, so the list was
  // cleared before printing.
  EXPECT_TRUE(
      r.out.ends_with("\x1b[?25h\r\x1b[3A\x1b[Jpicked: " + source(box, ".gitconfig") + "\r\n"))
      << ::testing::PrintToString(r.out);
}

TEST(PickerOnATerminal, SearchStepOnlyAboveTheThreshold) {
  struct Case {
    const char* name;
    int files;
    bool search_shown;
    std::string threshold;  // config.toml's core.search_threshold, empty for the default 15
    std::string keys;
    std::string picked;
  };
  // With the default threshold and 16 files, 'file1' ties file10 to file15 on a run at the text
  // start, and equal scores keep key order, so file10 comes first; 'f2' matches only file02 of the
  // three files.
  const Case cases[] = {
      {"15 files: list at once", 15, false, "", "\x1b[B\r", "file01"},
      {"16 files: search, abbreviation", 16, true, "", "nvinit\n\r", ".config/nvim/init.vim"},
      {"16 files: empty search shows all", 16, true, "", "\n\x1b[B\x1b[B\r", "file02"},
      {"threshold from the configuration", 3, true, "2", "f2\n\r", "file02"},
      {"search results best first", 16, true, "", "file1\n\r", "file10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    manage(box, files(c.files));
    if (!c.threshold.empty()) {
      // A threshold of 2 makes three files enough for a search.
      box.write(".config/kestl/config.toml", "[core]\nsearch_threshold = " + c.threshold + "\n");
    }
    const RunResult r = drive(box, {"pick"}, {.stdin_text = c.keys, .tty = true});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("Search file: ") != std::string::npos, c.search_shown) << r.out;
    EXPECT_EQ(r.out.find(k_search_actions) != std::string::npos, c.search_shown);
    EXPECT_NE(r.out.find(k_list_actions), std::string::npos);
    EXPECT_TRUE(r.out.ends_with("picked: " + source(box, c.picked) + "\r\n")) << r.out;
  }
}

TEST(PickerOnATerminal, NoMatchShowsTheYellowMessageAndAsksAgain) {
  Sandbox box;
  manage(box, files(16));
  // Two searches that match nothing, then one that does, and Enter on the list.
  const RunResult r = drive(box, {"pick"}, {.stdin_text = "zzzq\nqqq\nnvinit\n\r", .tty = true});
  ASSERT_EQ(r.status, 0) << r.out;
  // paint wraps the leading newline in the colour codes too.
  const std::string message = "\x1b[33m\r\nNo files matched. Try again.\x1b[0m\r\n";
  const std::size_t first = r.out.find(message);
  ASSERT_NE(first, std::string::npos) << r.out;
  // The second search failed too, so the message shows again after the first one.
  EXPECT_NE(r.out.find(message, first + message.size()), std::string::npos);
  EXPECT_NE(r.out.find("Search file: nvinit"), std::string::npos);
  EXPECT_NE(r.out.find("> .config/nvim/init.vim"), std::string::npos);
  EXPECT_TRUE(r.out.ends_with("picked: " + source(box, ".config/nvim/init.vim") + "\r\n"));
}

TEST(PickerOnATerminal, CancelEndsWithStatus130AndNoMessage) {
  struct Case {
    const char* name;
    std::string keys;
    std::string tail;
  };
  // Keys typed here arrive at once, so Ctrl+C comes while the picker is still starting; tmux
  // below types it into the list and the search prompt.
  const Case cases[] = {
      {"ctrl+c: the interrupt handler shows the cursor", "\x1b[B\x03", "\x1b[?25h"},
      {"esc: the picker clears what it drew", "\x1b", "\x1b[?25h\r\x1b[3A\x1b[J"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    manage(box, files(3));
    const RunResult r = drive(box, {"pick"}, {.stdin_text = c.keys, .tty = true});
    // Both cases end with 130, as a cancellation does in the driver, and print neither a result
    // nor an error.
    EXPECT_EQ(r.status, 130) << r.out;
    EXPECT_EQ(r.out.find("picked:"), std::string::npos);
    EXPECT_EQ(r.out.find("error:"), std::string::npos);
    // Esc goes through pick_file's cancel path and so ends with restore_screen's output; Ctrl+C
    // ends through the interrupt handler, whose output ends by showing the cursor.
    EXPECT_TRUE(r.out.ends_with(c.tail)) << ::testing::PrintToString(r.out);
  }
}

TEST(PickerOnATerminal, AnyFileModeAsksForAPathInsideHome) {
  struct Case {
    const char* name;
    std::string keys;
    int status;
    std::string printed;
  };
  // One sandbox serves every case, as none of them changes it.
  Sandbox box;
  box.write(".profile", "x");
  const std::string home = box.home().string();
  // The first case answers with an empty line, which is refused and asked again; the second is
  // relative to HOME and is normalized on the way.
  const Case cases[] = {
      {"empty answer asked again", "\n~/.profile\n", 0, "picked: " + home + "/.profile"},
      {"relative to HOME", ".config/kestl/../../.profile\n", 0, "picked: " + home + "/.profile"},
      {"outside HOME", "/etc/passwd\n", 1, "error: Path must be inside HOME directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = drive(box, {"pick", "--any"}, {.stdin_text = c.keys, .tty = true});
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find("File path: "), std::string::npos);
    // Only a case that starts with an empty answer sees the refusal.
    EXPECT_EQ(r.out.find("error: Value cannot be empty.") != std::string::npos,
              c.keys.starts_with("\n"));
    EXPECT_TRUE(r.out.ends_with(c.printed + "\r\n")) << r.out;
  }
}

TEST(PickerWithADisplay, AnyFileModeUsesTheFileDialog) {
  struct Case {
    const char* name;
    std::string script;  // the fake zenity's body
    int status;
    std::string out;
    std::string err;
  };
  Sandbox box;
  box.write(".profile", "x");
  const std::string home = box.home().string();
  // A dismissed dialog is a cancellation, with status 130 and no message; a chosen path is
  // normalized even though sub does not exist.
  const Case cases[] = {
      {"file chosen", "echo \"$HOME/sub/../.profile\"", 0, "picked: " + home + "/.profile\n", ""},
      {"dismissed", "exit 1", 130, "", ""},
      {"outside HOME", "echo /etc/passwd", 1, "", "error: Path must be inside HOME directory\n"},
  };
  const stdfs::path bin = box.root() / "bin";
  // The fake zenity comes first on PATH, and DISPLAY is set so the driver sees a graphical
  // display.
  box.set_env("PATH", bin.string() + ":" + box.env().at("PATH"));
  box.set_env("DISPLAY", ":0");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The script is rewritten for each case and made executable.
    box.write(bin / "zenity", "#!/bin/sh\n" + c.script + "\n");
    ::chmod((bin / "zenity").c_str(), 0755);
    // No tty: the dialog, not a prompt, must supply the path.
    const RunResult r = drive(box, {"pick", "--any"});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(PickerWithoutATerminal, ListEndsWith130AndPromptsFail) {
  struct Case {
    const char* name;
    int files;
    int status;
    std::vector<std::string> args;
    std::string err;
  };
  // Without a terminal the list counts as cancelled and ends with 130, while the search and path
  // prompts fail with status 1 and a message.
  const Case cases[] = {
      {"list cannot be shown", 3, 130, {"pick"}, ""},
      {"search prompt cannot be shown",
       16,
       1,
       {"pick"},
       "error: Standard input is not a terminal\n"},
      {"path prompt cannot be shown",
       0,
       1,
       {"pick", "--any"},
       "error: Standard input is not a terminal\n"},
      {"no managed files", 0, 1, {"pick"}, "error: No managed files found\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    manage(box, c.files > 0 ? files(c.files) : std::vector<std::string>{});
    // Standard input is a pipe here, so nothing runs on a terminal.
    const RunResult r = drive(box, c.args, {.stdin_text = "\r\n"});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out.find("picked:"), std::string::npos);
  }
}

TEST(AskConfirmationInAProcess, ReadsAnswerFromPipeOrTerminal) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    bool tty;
    int status;
    std::string shown;
  };
  const std::string prompt = "Remove all managed files? [y/N]: ";
  // On a pipe the answer is not echoed; on a pseudo-terminal the typed key and the refusal appear
  // in the output.
  const Case cases[] = {
      {"yes on a pipe", {prompt}, "yes\n", false, 0, prompt + "confirmed\n"},
      {"no on a pipe", {prompt}, "no\n", false, 1, prompt},
      {"end of input", {prompt}, "", false, 1, prompt},
      {"typed Y", {prompt}, "Y\r", true, 0, prompt + "Y\r\nconfirmed\r\n"},
      {"typed empty line", {prompt}, "\r", true, 1, prompt + "\r\nerror: Aborted\r\n"},
      {"assumed yes", {prompt, "--yes"}, "", false, 0, "confirmed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    std::vector<std::string> args = {"confirm"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = drive(box, args, {.stdin_text = c.input, .tty = c.tty});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.shown);
    // On a pseudo-terminal standard error lands in the captured output, so err stays empty there.
    EXPECT_EQ(r.err, c.tty || c.status == 0 ? "" : "error: Aborted\n");
  }
}

// ---------------------------------------------------------------------------------------------
// In tmux, whose screen shows what a user would see once the picker is done.

// A detached tmux server of the sandbox's own, with one 80x24 window running `command` under
// bash, which prints "exit=<status>" when it ends and keeps the window open, so the screen can
// still be read. (bash carries on after a child that handled Ctrl+C itself.)
class Tmux {
 public:
  // The socket inside the sandbox keeps this server apart from any other tmux server.
  Tmux(Sandbox& box, const std::string& command)
      : box_(box), socket_((box.root() / "tmux.sock").string()) {
    // -f /dev/null loads no user configuration; the session is detached and named t, which every
    // later command targets.
    const RunResult r = tmux({"-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "24", "-s",
                              "t", "bash", "-c", command + "; echo \"exit=$?\"; exec sleep 600"});
    EXPECT_EQ(r.status, 0) << r.err;
  }
  // Killing the server also ends the sleep in its window.
  ~Tmux() { static_cast<void>(tmux({"kill-server"})); }
  // Not copyable: each copy would kill the same server when destroyed.
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  void keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", "t"};
    args.insert(args.end(), keys.begin(), keys.end());
    // Each string is one send-keys argument: key names such as Down, Enter or C-c are pressed, and
    // other text is typed.
    EXPECT_EQ(tmux(args).status, 0);
  }

  // The screen's lines, without trailing blank ones.
  std::vector<std::string> screen() {
    std::vector<std::string> lines;
    std::string line;
    // capture-pane -p prints the visible pane, one line per row.
    for (const char c : tmux({"capture-pane", "-p", "-t", "t"}).out) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    // The rows below the last output are blank and are dropped.
    while (!lines.empty() && lines.back().empty()) {
      lines.pop_back();
    }
    return lines;
  }

  // The screen once `text` shows on it; a test failure if it never does.
  std::vector<std::string> wait_for(const std::string& text) {
    // Polls every 20 ms for up to 15 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (;;) {
      auto lines = screen();
      for (const auto& line : lines) {
        if (line.find(text) != std::string::npos) {
          return lines;
        }
      }
      if (std::chrono::steady_clock::now() > deadline) {
        // A non-fatal failure: the last screen is still returned, so the caller's own checks
        // report what was shown.
        ADD_FAILURE() << "never shown: " << text << "\n" << ::testing::PrintToString(lines);
        return lines;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  bool cursor_visible() {
    // cursor_flag is 1 while the pane's cursor is visible.
    return tmux({"display-message", "-p", "-t", "t", "#{cursor_flag}"}).out == "1\n";
  }

 private:
  RunResult tmux(std::vector<std::string> args) {
    // -S makes every command talk to this sandbox's server.
    args.insert(args.begin(), {"tmux", "-S", socket_});
    return box_.run(args);
  }

  Sandbox& box_;
  std::string socket_;
};

std::string driver_command(const std::string& args) {
  // Quoted for bash -c, which runs the command line.
  return std::string("'") + KESTL_PICK_DRIVER + "' " + args;
}

bool shows_picker(const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    // Any trace of the picker: its hints, title or prompts, the ':' line or '> ' marker of the
    // list, or the no-match message.
    if (line.find("Actions:") != std::string::npos ||
        line.find("Select a file") != std::string::npos ||
        line.find("Search file") != std::string::npos || line == ":" || line.starts_with("> ") ||
        line.find("No files matched") != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST(PickerInTmux, CtrlCLeavesNothingBehindAndTheCursorShown) {
  struct Case {
    const char* name;
    int files;
    std::vector<std::string> keys;  // typed before Ctrl+C
    std::string shown;              // on the screen before those keys
  };
  // Ctrl+C in the list, at the search prompt, and in a list reached through a search.
  const Case cases[] = {
      {"in the list", 3, {"Down"}, "> .config/nvim/init.vim"},
      {"at the search prompt", 16, {"nvi"}, "Search file:"},
      {"in the list after a search", 16, {"file1", "Enter", "Up"}, "Search file:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    manage(box, files(c.files));
    // echo before gives a known line above whatever the picker draws.
    Tmux tmux(box, "echo before; " + driver_command("pick"));
    // Keys are sent only once the picker shows something, so they reach it instead of arriving
    // while it starts.
    tmux.wait_for(c.shown);
    tmux.keys(c.keys);
    tmux.keys({"C-c"});
    const auto lines = tmux.wait_for("exit=");
    // Only the lines around the picker remain: nothing it drew is left.
    EXPECT_EQ(lines, (std::vector<std::string>{"before", "exit=130"}));
    EXPECT_TRUE(tmux.cursor_visible());
  }
}

TEST(PickerInTmux, ListDrawnAtTheBottomIsClearedAfterTheScreenScrolled) {
  Sandbox box;
  manage(box, files(3));
  // Twenty-two numbered lines fill the 24-row window, so drawing the list scrolls the screen.
  Tmux tmux(box, "seq 1 22; " + driver_command("pick"));
  tmux.wait_for("  file02");
  tmux.keys({"Down"});
  tmux.wait_for("> file01");
  tmux.keys({"Enter"});
  const auto lines = tmux.wait_for("exit=");
  // Room for the last number, the result and the exit line.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_FALSE(shows_picker(lines)) << ::testing::PrintToString(lines);
  // The numbers end right above the result: nothing of the list is left between them.
  EXPECT_EQ(lines[lines.size() - 3], "22");
  EXPECT_EQ(lines[lines.size() - 2], "picked: " + source(box, "file01"));
  EXPECT_EQ(lines.back(), "exit=0");
  EXPECT_TRUE(tmux.cursor_visible());
}

TEST(PickerInTmux, SearchWithoutMatchAsksAgainThenListsTheMatches) {
  Sandbox box;
  manage(box, files(16));
  Tmux tmux(box, "echo before; " + driver_command("pick"));
  tmux.wait_for("Search file:");
  tmux.keys({"zzz", "Enter"});
  const auto again = tmux.wait_for("No files matched. Try again.");
  // The failed search is cleared; the message, the hints and the prompt are drawn again below
  // 'before'.
  EXPECT_EQ(again,
            (std::vector<std::string>{"before", "", "No files matched. Try again.", "",
                                      "Actions: enter: skip   text+enter: search   ctrl+c: cancel",
                                      "", "Search file:"}));
  tmux.keys({"nvinit", "Enter"});
  const auto list = tmux.wait_for("> .config/nvim/init.vim");
  // The search block is gone and the list is drawn where it stood.
  EXPECT_EQ(list,
            (std::vector<std::string>{
                "before", "", "Actions: \u2191\u2193: navigate   enter: select   ctrl+c: cancel",
                "", "Select a file", "-------------", ":", "> .config/nvim/init.vim"}));
  tmux.keys({"Enter"});
  const auto done = tmux.wait_for("exit=");
  // Only the result is left between 'before' and the exit line.
  EXPECT_EQ(done, (std::vector<std::string>{
                      "before", "picked: " + source(box, ".config/nvim/init.vim"), "exit=0"}));
}

}  // namespace
}  // namespace kestl::pick
