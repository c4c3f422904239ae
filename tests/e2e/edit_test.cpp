/*
 * Exercises `kestl edit` with EDITOR set to a shell script that logs every path it is handed. The
 * tests read that log back to learn which file kestl resolved, and whether the editor ran at all.
 * The cases cover editing the source behind a HOME link without committing, resolving targets by
 * active profile, by --profile, by repository path and the "config" keyword, refusals and editor
 * failures, and choosing the file in the terminal picker.
 */
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/repository.hpp"
#include "support/sandbox.hpp"

namespace kestl::test {
namespace {

namespace stdfs = std::filesystem;

// Makes EDITOR a script that records the path it is given, one line a run, in the returned file
// and appends "edited" to that path when a file is there.
stdfs::path recording_editor(Sandbox& home) {
  const stdfs::path editor = home.root() / "bin/record-editor";
  const stdfs::path record = home.root() / "edited";
  // The script appends the path to the record, appends "edited" to the path only when it is a
  // regular file, and ends with an explicit exit 0. Without that, a path that does not exist (the
  // config case) would leave the failed `[ -f ]` test as the script's status.
  home.write(editor, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record.string() +
                         "'\n[ -f \"$1\" ] && echo edited >> \"$1\"\nexit 0\n");
  // The script must be executable to run as EDITOR. EXPECT is used because ASSERT cannot appear in
  // a function that returns a value.
  EXPECT_EQ(::chmod(editor.c_str(), 0755), 0);
  home.set_env("EDITOR", editor.string());
  return record;
}

TEST(Edit, OpensTheSourceInPlaceAndCommitsNothing) {
  Sandbox home;
  manage(home, {"common/.bashrc", "profiles/work/.bashrc"});
  const stdfs::path record = recording_editor(home);
  const std::string commits = commit_count(home);
  const RunResult r = home.kestl({"edit", ".bashrc"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // The editor receives the absolute path of the common source, not the HOME link and not the
  // profiles/work variant.
  EXPECT_EQ(home.read(record), (home.repo() / "common/.bashrc").string() + "\n");
  // HOME's link leads to the edited source, and no commit took the change.
  EXPECT_EQ(home.read(".bashrc"), "common/.bashrcedited\n");
  EXPECT_EQ(commit_count(home), commits);
}

TEST(Edit, TargetsResolveAsCatResolvesThem) {
  struct Case {
    std::string active;
    std::vector<std::string> args;
    std::string edited;  // {repo} and {home} replaced
  };
  // With "work" active, "~/.bashrc" resolves to the work variant. "--profile no_profile" forces
  // the common copy. A repository-relative path is taken as it is. "config" names the kestl
  // configuration under the sandbox's home.
  const Case cases[] = {
      {"\"work\"", {"~/.bashrc"}, "{repo}/profiles/work/.bashrc"},
      {"\"work\"", {".bashrc", "--profile", "no_profile"}, "{repo}/common/.bashrc"},
      {"null", {"profiles/work/.bashrc"}, "{repo}/profiles/work/.bashrc"},
      // The configuration file need not exist yet.
      {"null", {"config"}, "{home}/.config/kestl/config.toml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " with active " + c.active);
    Sandbox home;
    // active is JSON text written into the profile store: either a quoted profile name or null.
    make_repository(home, {"common/.bashrc", "profiles/work/.bashrc"}, c.active);
    const stdfs::path record = recording_editor(home);
    std::vector<std::string> args{"edit"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = home.kestl(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // with_paths replaces the {repo} and {home} placeholders with this sandbox's paths.
    EXPECT_EQ(home.read(record), with_paths(c.edited, home) + "\n");
  }
}

TEST(Edit, RefusalsAndEditorErrorsAreReported) {
  struct Case {
    const char* name;
    std::string editor;  // empty: the recording one
    std::vector<std::string> args;
    std::string err;
  };
  // "false" runs but exits with a non-zero status. A command that does not exist yields only the
  // system's error text.
  const Case cases[] = {
      {"directory", "", {"~/.config/nvim"}, "Error: Target is a directory: ~/.config/nvim\n"},
      {"not managed", "", {".nothing"}, "Error: Target is not managed: .nothing\n"},
      {"editor fails", "false", {".bashrc"}, "Error: Editor 'false' exited with an error\n"},
      {"editor missing", "kestl-no-such-editor", {".bashrc"}, "Error: No such file or directory\n"},
  };
  // One sandbox serves all cases, and set_env keeps its effect, so the order matters. The two
  // refusals run while the recording editor is still set, and only then is EDITOR replaced.
  Sandbox home;
  make_repository(home, {"common/.bashrc", "common/.config/nvim/init.vim"});
  const stdfs::path record = recording_editor(home);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.editor.empty()) {
      home.set_env("EDITOR", c.editor);
    }
    std::vector<std::string> args{"edit"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = home.kestl(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // The recording editor never ran: refusals come before the editor.
  EXPECT_FALSE(home.exists(record));
}

TEST(Edit, WithoutATargetEditsTheFileChosenInThePicker) {
  Sandbox home;
  make_repository(home, {"common/.bashrc", "common/.vimrc"});
  const stdfs::path record = recording_editor(home);
  // The down-arrow escape and Enter pick the second file in the picker, .vimrc.
  const RunResult r = home.kestl({"edit"}, {.stdin_text = "\x1b[B\r", .tty = true});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Select a file"), std::string::npos) << r.out;
  EXPECT_EQ(home.read(record), (home.repo() / "common/.vimrc").string() + "\n");
}

}  // namespace
}  // namespace kestl::test
