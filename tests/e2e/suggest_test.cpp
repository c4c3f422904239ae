#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/repository.hpp"
#include "support/sandbox.hpp"

namespace kestl::test {
namespace {

TEST(Suggest, ListsWhatExistsUnmanagedByCategoryAndNothingWhenAllIsManaged) {
  Sandbox home;
  manage(home, {"common/.bashrc", "common/.config/nvim/init.vim"});
  EXPECT_EQ(home.kestl({"suggest"}).out, "No suggestions. Everything looks managed!\n");

  // Each kind of entry: a file, a directory, a file-like entry of the directory table, a
  // directory with a managed file below it (not suggested) and a dangling link (absent).
  for (const char* file : {".zshrc", ".profile", ".vimrc", ".config/kitty/kitty.conf",
                           ".config/electron-flags.conf", ".tmux.conf", ".vscode/settings.json"}) {
    home.write(file, "x");
  }
  home.symlink(".gitconfig", "nowhere");
  const RunResult r = home.kestl({"suggest"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Suggested files in $HOME:\n\n"
            "  DE:            .config/electron-flags.conf\n"
            "  Editor:        .vimrc, .vscode\n"
            "  Shell:         .zshrc, .profile\n"
            "  Terminal:      .tmux.conf, .config/kitty\n"
            "\nRun `kestl add <file>` to manage them.\n");
}

}  // namespace
}  // namespace kestl::test
