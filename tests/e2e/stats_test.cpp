/*
 * End-to-end checks of the stats command, which counts the files stored in the repository and
 * reports their total size, the largest file and the most frequent extensions. Tests write files
 * of known sizes into a Sandbox repository and compare the whole output text.
 */
#include <string>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace kestl::test {
namespace {

TEST(Stats, CountsEveryStorageWithSizesLargestFileAndTopExtensions) {
  Sandbox home;
  // Eight extensions; .conf and .lua lead, and "Conf" counts as conf. The two 2000-byte files
  // tie for largest, and the first in path order wins.
  const struct {
    const char* source;
    std::size_t size;
  } files[] = {
      {"common/.bashrc", 10},
      {"common/.config/a.conf", 2000},
      {"common/.config/b.Conf", 1},
      {"profiles/work/.config/c.conf", 2000},
      {"profiles/work/init.lua", 5},
      {"profiles/work/x.lua", 5},
      {"profiles/home/y.toml", 1},
      {"profiles/home/.hidden.yaml", 1},
      {".vimrc.json", 1},
      {"common/notes.md", 1},
      {"common/script.sh", 1},
      {"common/archive.tar.gz", 1},
      {"common/trailing.", 1},
  };
  // Each content is a run of 'x', so every file's size is exactly its listed byte count.
  for (const auto& file : files) {
    home.write(home.repo() / file.source, std::string(file.size, 'x'));
  }
  const RunResult r = home.kestl({"stats"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Traced: the sizes sum to 4028 bytes, shown as 3.9 KB. The largest is named without its storage
  // prefix. Six extensions are kept, with ties ordered by name, so .toml and .yaml drop out and
  // "trailing." has none.
  EXPECT_EQ(r.out,
            "Managed files: 13\n"
            "Total size: 3.9 KB\n"
            "Largest: .config/a.conf (2.0 KB)\n"
            "By extension: .conf (3), .lua (2), .gz (1), .json (1), .md (1), .sh (1)\n");
  EXPECT_EQ(r.err, "");
}

TEST(Stats, EmptyOrMissingRepositoryShowsCountAndSizeOnly) {
  for (const bool initialised : {true, false}) {
    SCOPED_TRACE(initialised);
    Sandbox home;
    if (initialised) {
      home.mkdir(home.repo() / "common");
    }
    const RunResult r = home.kestl({"stats"});
    EXPECT_EQ(r.status, 0) << r.err;
    // An empty common/ and no repository at all both give the same two lines and status 0.
    EXPECT_EQ(r.out, "Managed files: 0\nTotal size: 0 B\n");
  }
}

TEST(Stats, FilesWithoutExtensionShowNoExtensionLine) {
  Sandbox home;
  home.write(home.repo() / "common/.bashrc", "");
  const RunResult r = home.kestl({"stats"});
  EXPECT_EQ(r.status, 0) << r.err;
  // With no extension anywhere, only the extension line is left out; a zero-byte file is still
  // reported as largest.
  EXPECT_EQ(r.out, "Managed files: 1\nTotal size: 0 B\nLargest: .bashrc (0 B)\n");
}

TEST(Stats, LabelsAreBoldOnAColourTerminal) {
  Sandbox home;
  // TERM is set so the terminal can count as colour-capable alongside tty.
  home.set_env("TERM", "xterm");
  const RunResult r = home.kestl({"stats"}, {.tty = true});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\x1b[1mManaged files:\x1b[0m 0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\x1b[1mTotal size:\x1b[0m 0 B"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace kestl::test
