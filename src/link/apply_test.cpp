#include "link/apply.hpp"

#include <unistd.h>

#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "link/execute.hpp"
#include "support/captured_fd.hpp"
#include "support/repository.hpp"
#include "support/sandbox.hpp"
#include "support/scoped_env.hpp"
#include "support/symbols.hpp"

namespace kestl::link {
namespace {

namespace stdfs = std::filesystem;
using test::CapturedFd;
using test::k_error;
using test::k_info;
using test::k_ok;
using test::k_warn;
using test::Sandbox;
using test::ScopedEnv;

// apply over a workspace and a file system of its own, as a command runs it.
Result<void> apply(const repo::Repo& repo, const ApplyOptions& options, bool dry_run = false) {
  Workspace workspace(repo);
  return apply_links(workspace, *make_file_system(dry_run), options);
}

// HOME paths of a repository whose active profile is "work", one for each thing apply meets.
const char* const k_rels[] = {".a-missing",  ".b-linked", ".c-broken",
                              ".d-occupied", ".e-stale",  ".f-through/conf"};

// The repository and HOME before each apply: .a-missing has no link yet, .b-linked is right,
// .c-broken points at a file that is gone, .d-occupied is a file of the user's, .e-stale links
// to a profile that is not active, and .f-through is a directory linked into the repository by
// hand, so its conf is the stored file itself.
struct Home {
  Sandbox box;
  repo::Repo repo{{}, box.repo(), box.home()};
  // What --force replaces goes to the trash: this one, inside the sandbox.
  ScopedEnv trash{"XDG_DATA_HOME", (box.root() / "data").string()};

  Home() {
    test::make_repository(
        box,
        {"common/.a-missing", "common/.b-linked", "common/.c-broken", "common/.d-occupied",
         "profiles/home/.e-stale", "common/.f-through/conf"},
        "\"work\"");
    box.symlink(".b-linked", box.repo() / "common/.b-linked");
    box.symlink(".c-broken", box.repo() / "common/.gone");
    box.write(".d-occupied", "mine");
    box.symlink(".e-stale", box.repo() / "profiles/home/.e-stale");
    box.symlink(".f-through", box.repo() / "common/.f-through");
  }

  // What each HOME path holds: "-> <target>", "file: <content>" or "missing".
  std::map<std::string, std::string> state() const {
    std::map<std::string, std::string> state;
    for (const char* rel : k_rels) {
      std::string& held = state[rel];
      if (box.is_symlink(rel)) {
        held = "-> " + box.link_target(rel).lexically_relative(box.repo()).string();
      } else if (box.exists(rel)) {
        held = "file: " + box.read(rel);
      } else {
        held = "missing";
      }
    }
    return state;
  }
};

// The state of a Home that apply has not touched.
const std::map<std::string, std::string> k_untouched = {
    {".a-missing", "missing"},
    {".b-linked", "-> common/.b-linked"},
    {".c-broken", "-> common/.gone"},
    {".d-occupied", "file: mine"},
    {".e-stale", "-> profiles/home/.e-stale"},
    {".f-through/conf", "file: common/.f-through/conf"},
};

// The state once .a-missing, .c-broken and .e-stale are corrected, with .d-occupied as given.
std::map<std::string, std::string> corrected(const std::string& occupied) {
  std::map<std::string, std::string> state = k_untouched;
  state[".a-missing"] = "-> common/.a-missing";
  state[".c-broken"] = "-> common/.c-broken";
  state[".d-occupied"] = occupied;
  state[".e-stale"] = "missing";
  return state;
}

const std::string k_through_warning =
    k_warn + ".f-through/conf was not replaced: it is inside the repository or holds it\n";

TEST(Apply, CorrectsHomeAsItsOptionsSay) {
  ScopedEnv locale("LC_ALL", "C.UTF-8");
  ScopedEnv no_color("NO_COLOR", "");
  struct Case {
    const char* name;
    ApplyOptions options;
    std::string out;
    std::optional<std::string> error;
    std::map<std::string, std::string> after;
    bool dry_run = false;
  };
  const Case cases[] = {
      {"plain: links are corrected, files stay",
       {},
       "\nACTION       TARGET       \n" + k_ok + "Created    .a-missing   \n" + k_ok +
           "Updated    .c-broken    \n" + k_warn + "Unlinked   .e-stale     \n\n" + k_info +
           "1 link created, 1 updated, 1 removed\n",
       std::nullopt,
       corrected("file: mine")},
      {"verbose: what stays is listed too",
       {.verbose = true},
       "\nACTION       TARGET       \n" + k_ok + "Created    .a-missing   \n" +
           "Unchanged    .b-linked    \n" + k_ok + "Updated    .c-broken    \n" +
           "Skipped      .d-occupied  \n" + k_warn + "Unlinked   .e-stale     \n" +
           "Skipped      .f-through/conf\n\n" + k_info + "1 link created, 1 updated, 1 removed\n",
       std::nullopt,
       corrected("file: mine")},
      {"force: a file goes to the trash, the repository never does",
       {.force = true},
       k_through_warning + "\nACTION" + std::string(27, ' ') + "TARGET" + std::string(27, ' ') +
           "\n" + k_ok + "Created" + std::string(24, ' ') + ".a-missing" + std::string(23, ' ') +
           "\n" + k_ok + "Updated" + std::string(24, ' ') + ".c-broken" + std::string(24, ' ') +
           "\n" + k_ok + "Updated (old moved to trash)   .d-occupied" + std::string(22, ' ') +
           "\n" + k_warn + "Unlinked" + std::string(23, ' ') + ".e-stale" + std::string(25, ' ') +
           "\n\n" + k_info + "1 link created, 2 updated, 1 removed\n",
       std::nullopt,
       corrected("-> common/.d-occupied")},
      {"dry run: plans and changes nothing",
       {.force = true},
       k_through_warning + "\nACTION" + std::string(30, ' ') + "TARGET" + std::string(30, ' ') +
           "\nWould create" + std::string(24, ' ') + ".a-missing" + std::string(26, ' ') +
           "\nWould update" + std::string(24, ' ') + ".c-broken" + std::string(27, ' ') +
           "\nWould update (old moved to trash)   .d-occupied" + std::string(25, ' ') +
           "\nWould unlink" + std::string(24, ' ') + ".e-stale" + std::string(28, ' ') + "\n\n" +
           k_info + "[dry-run] 1 link created, 2 updated, 1 removed\n",
       std::nullopt,
       k_untouched,
       true},
      {"check: reports, fails and changes nothing, force or not",
       {.check = true, .force = true},
       "\nACTION         TARGET         \n" + k_error + "Missing      .a-missing     \n" + k_error +
           "Broken       .c-broken      \n" + k_warn + "Conflict     .d-occupied    \n" + k_warn +
           "Unexpected   .e-stale       \n" + k_warn + "Conflict     .f-through/conf\n\n" + k_warn +
           "5 issues found (6 checked)\n",
       "apply check failed: 5 managed files are not correctly linked",
       k_untouched},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Home home;
    CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::file);
    const Result<void> applied = apply(home.repo, c.options, c.dry_run);
    EXPECT_EQ(out.finish(), c.out);
    if (c.error) {
      ASSERT_FALSE(applied);
      EXPECT_EQ(applied.error().message(), *c.error);
    } else {
      EXPECT_TRUE(applied) << applied.error().message();
    }
    EXPECT_EQ(home.state(), c.after);
  }
}

TEST(Apply, AfterAnApplyNothingIsLeftToDoAndTheCheckPasses) {
  ScopedEnv locale("LC_ALL", "C.UTF-8");
  ScopedEnv no_color("NO_COLOR", "");
  Home home;
  // Without the hand-made link .f-through/conf gets a link of its own.
  std::error_code ec;
  stdfs::remove(home.box.path(".f-through"), ec);
  {
    CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::file);
    ASSERT_TRUE(apply(home.repo, {.force = true}));
  }
  struct Case {
    ApplyOptions options;
    std::string out;
  };
  const Case cases[] = {
      {{}, "\n" + k_ok + "Nothing to do (5 already up to date)\n"},
      {{.check = true}, "\n" + k_ok + "All managed files are correctly linked (5 checked)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.check ? "check" : "apply");
    CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::file);
    const Result<void> applied = apply(home.repo, c.options);
    EXPECT_EQ(out.finish(), c.out);
    EXPECT_TRUE(applied) << applied.error().message();
  }
}

TEST(Apply, StopsAtTheFirstFileSystemError) {
  Home home;
  home.box.write(home.box.repo() / "common/.b0/.g", "");
  // A regular file where a parent directory has to be made.
  home.box.write(".b0", "not a directory");
  CapturedFd out(STDOUT_FILENO, CapturedFd::Kind::file);
  const Result<void> applied = apply(home.repo, {});
  EXPECT_EQ(out.finish(), "");
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().message(),
            "Failed to create directory: " + home.box.path(".b0").string());
  ASSERT_EQ(applied.error().causes().size(), 1u);
  EXPECT_EQ(applied.error().causes().front(), "Not a directory");
  // Paths before it in component order are done, those after it are not.
  EXPECT_EQ(home.state()[".a-missing"], "-> common/.a-missing");
  EXPECT_EQ(home.state()[".c-broken"], "-> common/.gone");
}

}  // namespace
}  // namespace kestl::link
