/*
 * Tests editor and file-manager launching by putting executable shell scripts on a sandboxed PATH,
 * where each run appends its name and arguments to a record file. The editor cases vary EDITOR and
 * VISUAL and check which fake ran, on which argument, and what error comes back. The file-manager
 * cases check a configured program against the default launcher chain. They count the children
 * that were started with waitpid, so a failed start that fell back to another program would show.
 * Each record is read and removed after its case, so no case sees another's runs.
 */
#include "ui/launch.hpp"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"
#include "support/scoped_env.hpp"

namespace kestl::ui {
namespace {

namespace stdfs = std::filesystem;
using test::ScopedEnv;

// Writes an executable script `dir/name` that appends one line to `record` per run, its own
// name and its arguments joined by '|', then runs `tail`. It uses shell built-ins only, so it
// works on a PATH that holds nothing but fakes.
void write_fake(const test::Sandbox& box, const stdfs::path& dir, const std::string& name,
                const stdfs::path& record, const std::string& tail = "") {
  const stdfs::path script = dir / name;
  box.write(script, "#!/bin/sh\n(IFS='|'; printf '%s\\n' \"${0##*/}|$*\") >> '" + record.string() +
                        "'\n" + tail + "\n");
  // Without the execute bit, starting the script would fail with a permission error instead of
  // running it.
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
}

// What the fakes recorded so far ("" when none ran), and forgets it.
std::string take_record(const test::Sandbox& box, const stdfs::path& record) {
  if (!box.exists(record)) {
    return "";
  }
  std::string text = box.read(record);
  // Removing the record makes the next case start from an empty record.
  stdfs::remove(record);
  return text;
}

// Blocks until every child of this process has ended, so unwaited children have finished
// writing their records. Returns how many there were.
int wait_for_children() {
  int count = 0;
  for (;;) {
    // waitpid(-1) reaps any child and fails once none is left, which ends the loop; an interrupted
    // wait is retried rather than taken as the end.
    if (::waitpid(-1, nullptr, 0) >= 0) {
      ++count;
    } else if (errno != EINTR) {
      return count;
    }
  }
}

TEST(LaunchEditor, EditorVariablesChooseTheProgramThatIsRunOnTheFile) {
  test::Sandbox box;
  const stdfs::path bin = box.root() / "bin";
  const stdfs::path record = box.root() / "record";
  // "my editor" has a space in its name, so EDITOR's whole value is shown to be taken as one
  // program name.
  for (const char* name : {"vi", "nano", "myedit", "my editor"}) {
    write_fake(box, bin, name, record);
  }
  write_fake(box, bin, "fails", record, "exit 1");
  // The script sends itself SIGTERM, so it ends by a signal and not by an exit status, and that
  // too must count as failure.
  write_fake(box, bin, "killed", record, "kill -TERM $$");
  // The PATH holds only the fakes, so no real editor can be found.
  const ScopedEnv path("PATH", bin.string());
  const std::string file = box.path("notes.txt").string();

  struct Case {
    const char* name;
    std::optional<std::string> editor;
    std::optional<std::string> visual;
    stdfs::path file;
    std::string ran;    // the fakes' record
    std::string error;  // empty: success
  };
  const std::string nothing = "No such file or directory";
  // "myedit --wait" fails because no fake has that whole name. An empty EDITOR is still chosen
  // over VISUAL, and it fails to start. The "-n" case shows the leading "./" added to the path.
  const Case cases[] = {
      {"VISUAL when EDITOR is unset", std::nullopt, "vi", file, "vi|" + file + "\n", ""},
      {"EDITOR wins over VISUAL", "myedit", "vi", file, "myedit|" + file + "\n", ""},
      {"nano when neither is set", std::nullopt, std::nullopt, file, "nano|" + file + "\n", ""},
      {"the whole value is the program", "my editor", "vi", file, "my editor|" + file + "\n", ""},
      {"EDITOR that is not UTF-8 is passed over", "vi\xFF", "myedit", file, "myedit|" + file + "\n",
       ""},
      {"a value is not split into arguments", "myedit --wait", "vi", file, "", nothing},
      {"empty EDITOR fails without trying VISUAL", "", "vi", file, "", nothing},
      {"exit status 1", "fails", "vi", file, "fails|" + file + "\n",
       "Editor 'fails' exited with an error"},
      {"killed by a signal", "killed", std::nullopt, file, "killed|" + file + "\n",
       "Editor 'killed' exited with an error"},
      {"a relative file that looks like an option", "myedit", std::nullopt, "-n", "myedit|./-n\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedEnv editor("EDITOR", c.editor);
    const ScopedEnv visual("VISUAL", c.visual);
    const Result<void> result = launch_editor(c.file);
    EXPECT_EQ(take_record(box, record), c.ran);
    if (c.error.empty()) {
      EXPECT_TRUE(result) << result.error().message();
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message(), c.error);
      // A start failure carries the OS error as the message itself, with no causes, and an exit
      // failure has no causes either.
      EXPECT_TRUE(result.error().causes().empty());
    }
  }
}

TEST(OpenInFileManager, ConfiguredProgramAloneIsStartedOnTheDirectory) {
  test::Sandbox box;
  const stdfs::path bin = box.root() / "bin";
  const stdfs::path record = box.root() / "record";
  write_fake(box, bin, "thunar", record);
  write_fake(box, bin, "xdg-open", record);
  const ScopedEnv path("PATH", bin.string());
  const std::string dir = box.repo().string();
  // Reaps children left by earlier tests, so the counts below see only this test's children.
  wait_for_children();

  struct Case {
    const char* name;
    std::string file_manager;
    std::string ran;
    std::string error;  // empty: success; else with the OS error as the only cause
  };
  const Case cases[] = {
      {"trimmed", " \tthunar  ", "thunar|" + dir + "\n", ""},
      {"missing program", "  kestl-no-such-manager ", "",
       "Failed to open file manager: kestl-no-such-manager"},
      {"not split at spaces", "thunar --daemon", "",
       "Failed to open file manager: thunar --daemon"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<void> result = open_in_file_manager(c.file_manager, dir);
    // A failed start must not have fallen back to the default opener: no child at all.
    EXPECT_EQ(wait_for_children(), c.error.empty() ? 1 : 0);
    // The record is read only after the wait, since the detached child writes it on its own time.
    EXPECT_EQ(take_record(box, record), c.ran);
    if (c.error.empty()) {
      EXPECT_TRUE(result) << result.error().message();
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message(), c.error);
      // A configured program's start failure wraps the OS error as its one cause.
      EXPECT_EQ(result.error().causes(), std::vector<std::string>{"No such file or directory"});
    }
  }
}

TEST(OpenInFileManager, DefaultOpenerStartsTheFirstLauncherThatCanStart) {
  test::Sandbox box;
  const stdfs::path record = box.root() / "record";
  const std::string dir = box.repo().string();
  wait_for_children();

  struct Case {
    const char* name;
    std::string file_manager;
    std::vector<std::string> launchers;  // fakes on the PATH; "!name" is not executable
    std::string ran;
    std::string cause;  // empty: success
  };
  // Each case leaves out the launchers before the one expected to start, which shows the order.
  // The last case shows that when every launcher fails, the error kept is the final launcher's.
  const Case cases[] = {
      {"xdg-open first",
       "",
       {"xdg-open", "gio", "gnome-open", "kde-open"},
       "xdg-open|" + dir + "\n",
       ""},
      {"blank setting is no setting", " \t ", {"xdg-open"}, "xdg-open|" + dir + "\n", ""},
      {"gio open without xdg-open",
       "",
       {"gio", "gnome-open", "kde-open"},
       "gio|open|" + dir + "\n",
       ""},
      {"gnome-open next", "", {"gnome-open", "kde-open"}, "gnome-open|" + dir + "\n", ""},
      {"kde-open with --", "", {"kde-open"}, "kde-open|--|" + dir + "\n", ""},
      {"none at all", "", {}, "", "No such file or directory"},
      {"the last launcher's error", "", {"!kde-open"}, "", "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh bin directory named after it, so fakes from one case are not on the
    // next case's PATH.
    const stdfs::path bin = box.root() / "bin" / c.name;
    box.mkdir(bin);
    for (const auto& launcher : c.launchers) {
      const bool runnable = launcher.front() != '!';
      write_fake(box, bin, runnable ? launcher : launcher.substr(1), record);
      if (!runnable) {
        // Mode 0644 keeps the script but drops its execute bit, so starting it fails with
        // "Permission denied".
        ASSERT_EQ(::chmod((bin / launcher.substr(1)).c_str(), 0644), 0);
      }
    }
    const ScopedEnv path("PATH", bin.string());
    const Result<void> result = open_in_file_manager(c.file_manager, dir);
    // Success must have started exactly one child, and failure none.
    EXPECT_EQ(wait_for_children(), c.cause.empty() ? 1 : 0);
    EXPECT_EQ(take_record(box, record), c.ran);
    if (c.cause.empty()) {
      EXPECT_TRUE(result) << result.error().message();
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message(), "Failed to open file manager");
      // The message is fixed, and the last launcher's OS error is its only cause.
      EXPECT_EQ(result.error().causes(), std::vector<std::string>{c.cause});
    }
  }
}

}  // namespace
}  // namespace kestl::ui
