/*
 * Tests that the streamed walk over the repository scan, for_each_scanned_rel, visits the same
 * rels with the same chosen sources as for_each_rel over a fully loaded scan, with and without an
 * active profile. They also check that it returns the first error its visitor returns, that
 * planned additions and removals change which variant is chosen, and that stored_file maps a
 * source path to its storage, rel and source, or to nothing.
 */
#include "repo/variants.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "repo/scan.hpp"
#include "support/sample_repository.hpp"

namespace kestl::repo {
namespace {

using Variants = test::SampleRepository;

TEST_F(Variants, EachScannedRelIsVisitedAsOverTheWholeScan) {
  // Each rel as visited: "rel -> source", or "rel -> none" when no variant is effective.
  using Visits = std::vector<std::string>;
  // Builds a visitor that appends to the given list, so the same code records both walks; the
  // visitor holds a reference, so the list must outlive the walk.
  auto recorder = [](Visits& visits) {
    return [&visits](const std::string& rel, const ManagedFile* effective) {
      visits.push_back(rel + " -> " + (effective ? effective->source : "none"));
      return Result<void>();
    };
  };
  // Runs once with no active profile and once with "work", since the active profile changes which
  // variant source_for picks for a rel.
  for (const std::optional<std::string>& active :
       {std::optional<std::string>(), std::optional<std::string>("work")}) {
    SCOPED_TRACE(active.value_or("(none)"));
    const auto files = scan_repository(root());
    ASSERT_TRUE(files);
    Visits listed;
    Visits scanned;
    std::size_t told = 0;
    ASSERT_TRUE(for_each_rel(root(), active, *files, recorder(listed)));
    // The start callback keeps the number of rels that the scan reports before its first visit, so
    // it can be checked against the count of visits.
    ASSERT_TRUE(for_each_scanned_rel(
        root(), active, [&](std::size_t rels) { told = rels; }, recorder(scanned)));
    // The floor of seven keeps a nearly empty scan from passing the equality checks trivially.
    EXPECT_GE(listed.size(), 7U);
    EXPECT_EQ(scanned, listed);
    EXPECT_EQ(told, listed.size());
  }

  int visited = 0;
  // The visitor fails on its second call, so the walk must return that error and make no third
  // visit.
  const Result<void> stopped = for_each_scanned_rel(
      root(), std::nullopt, [](std::size_t) {},
      [&](const std::string&, const ManagedFile*) {
        return ++visited == 2 ? Result<void>(Error("stop")) : Result<void>();
      });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message(), "stop");
  EXPECT_EQ(visited, 2);
}

// A planned file is a variant like a stored one, and a source planned away is gone, also for
// the choice of a rel's variant.
TEST_F(Variants, PlannedFilesAreReadAsIfTheyWereStored) {
  // Work's .bashrc is planned away, so .bashrc falls back to common; the planned work .vimrc
  // becomes that rel's choice; the planned laptop .zshrc is not what the work profile uses, so
  // that rel is visited with null.
  const PlannedFiles planned{
      .added = {{"work", ".vimrc", (root() / "profiles/work/.vimrc").native()},
                {"laptop", ".zshrc", (root() / "profiles/laptop/.zshrc").native()}},
      .removed = {(root() / "profiles/work/.bashrc").native(),
                  (root() / "common/.config/nvim/init.vim").native()},
  };
  std::vector<std::string> visits;
  ASSERT_TRUE(for_each_scanned_rel(
      root(), "work", [](std::size_t) {},
      [&](const std::string& rel, const ManagedFile* effective) {
        visits.push_back(rel + " -> " + (effective ? show(*effective) : "none"));
        return Result<void>();
      },
      &planned));
  EXPECT_EQ(visits, (std::vector<std::string>{
                        ".bashrc -> common .bashrc @ common/.bashrc",
                        ".config/nvim/init.vim -> work .config/nvim/init.vim @ "
                        "profiles/work/.config/nvim/init.vim",
                        ".config/nvim/lua/plugins.lua -> common .config/nvim/lua/plugins.lua @ "
                        "common/.config/nvim/lua/plugins.lua",
                        ".gitconfig -> work .gitconfig @ profiles/work/.gitconfig",
                        ".inputrc -> default .inputrc @ .inputrc",
                        ".old -> common .old @ profiles/common/.old",
                        ".vimrc -> work .vimrc @ profiles/work/.vimrc",
                        ".zshrc -> none",
                    }));
}

// A file under common/ or profiles/<name>/ gets that storage and its rel; a storage directory
// itself, a file directly in the root and a path outside the root all give nothing.
TEST(StoredFile, NamesTheStorageAStoredPathLiesIn) {
  const std::filesystem::path root = "/h/.dotfiles";
  struct Case {
    std::string source;
    std::optional<ManagedFile> expected;
  };
  const Case cases[] = {
      {"/h/.dotfiles/common/.config/a",
       ManagedFile{"common", ".config/a", "/h/.dotfiles/common/.config/a"}},
      {"/h/.dotfiles/profiles/work/.b", ManagedFile{"work", ".b", "/h/.dotfiles/profiles/work/.b"}},
      {"/h/.dotfiles/profiles/work", std::nullopt},
      {"/h/.dotfiles/common", std::nullopt},
      {"/h/.dotfiles/.vimrc", std::nullopt},
      {"/h/.bashrc", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // The comparison is between optionals, so a wrong storage, rel or source fails it, and so does
    // an unexpected match.
    EXPECT_EQ(stored_file(root, c.source), c.expected);
  }
}

}  // namespace
}  // namespace kestl::repo
