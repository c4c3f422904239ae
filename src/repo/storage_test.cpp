#include "repo/storage.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestl::repo {
namespace {

namespace stdfs = std::filesystem;
using Kind = Storage::Kind;

TEST(Storage, SelectorChoosesTheStorageAndEverythingDerivedFromIt) {
  struct Case {
    std::string selector;
    Kind kind;
    std::string name;
    std::string directory;  // below the root "/r"
    std::string prefix;
    std::string listing_name;
    std::string selector_name;
    std::string display_path;  // of .config/app.toml
  };
  const Case cases[] = {
      {"no-profile", Kind::no_profile, "common", "/r/common", "common/", "no profile", "no-profile",
       "no-profile/.config/app.toml"},
      {"no profile", Kind::no_profile, "common", "/r/common", "common/", "no profile", "no-profile",
       "no-profile/.config/app.toml"},
      {"no_profile", Kind::no_profile, "common", "/r/common", "common/", "no profile", "no-profile",
       "no-profile/.config/app.toml"},
      {"common", Kind::no_profile, "common", "/r/common", "common/", "no profile", "no-profile",
       "no-profile/.config/app.toml"},
      {"default", Kind::root, "default", "/r", "", "default", "default", ".config/app.toml"},
      {"work", Kind::profile, "work", "/r/profiles/work", "profiles/work/", "work", "work",
       "profiles/work/.config/app.toml"},
      {"No-Profile", Kind::profile, "No-Profile", "/r/profiles/No-Profile", "profiles/No-Profile/",
       "No-Profile", "No-Profile", "profiles/No-Profile/.config/app.toml"},
      {"noprofile", Kind::profile, "noprofile", "/r/profiles/noprofile", "profiles/noprofile/",
       "noprofile", "noprofile", "profiles/noprofile/.config/app.toml"},
      // Only the listings make the name valid UTF-8; everything else keeps its bytes.
      {"caf\xe9", Kind::profile, "caf\xe9", "/r/profiles/caf\xe9", "profiles/caf\xe9/", "caf\uFFFD",
       "caf\xe9", "profiles/caf\xe9/.config/app.toml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selector);
    const Storage storage = Storage::parse(c.selector);
    EXPECT_EQ(storage.kind(), c.kind);
    EXPECT_EQ(storage.is_profile(), c.kind == Kind::profile);
    EXPECT_EQ(storage.is_root(), c.kind == Kind::root);
    EXPECT_EQ(storage.name(), c.name);
    EXPECT_EQ(storage.directory("/r").native(), c.directory);
    EXPECT_EQ(storage.prefix(), c.prefix);
    EXPECT_EQ(storage.listing_name(), c.listing_name);
    EXPECT_EQ(storage.selector_name(), c.selector_name);
    EXPECT_EQ(storage.display_path(".config/app.toml"), c.display_path);
    // The stored name reads back as the same storage.
    EXPECT_EQ(Storage::named(storage.name()), storage);
  }
}

TEST(Storage, StoredNamesKeepTheNoProfileSpellingsAsProfileNames) {
  struct Case {
    std::string name;
    Kind kind;
    std::string directory;
  };
  const Case cases[] = {
      {"common", Kind::no_profile, "/r/common"},
      {"default", Kind::root, "/r"},
      {"work", Kind::profile, "/r/profiles/work"},
      {"no-profile", Kind::profile, "/r/profiles/no-profile"},
      {"no profile", Kind::profile, "/r/profiles/no profile"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Storage storage = Storage::named(c.name);
    EXPECT_EQ(storage.kind(), c.kind);
    EXPECT_EQ(storage.name(), c.name);
    EXPECT_EQ(storage.directory("/r").native(), c.directory);
  }
  EXPECT_EQ(Storage::named("common"), Storage::no_profile());
  EXPECT_EQ(Storage::named("default"), Storage::root());
}

TEST(Storage, LeadingNamesOfARepositoryPath) {
  struct Case {
    std::string path;
    std::optional<std::string> name;  // of the storage, when one leads
    std::size_t names = 0;
  };
  const Case cases[] = {
      {"common/.bashrc", "common", 1},
      {"no-profile/.bashrc", "common", 1},
      {"no profile", "common", 1},
      {"profiles/work/.bashrc", "work", 2},
      {"profiles/no_profile/.bashrc", "common", 2},
      {"profiles/default/.bashrc", "default", 2},
      {"profiles/work", "work", 2},
      {"profiles", std::nullopt},
      {"default/.bashrc", std::nullopt},
      {".config/common", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<stdfs::path> names;
    for (const stdfs::path& name : stdfs::path(c.path)) {
      names.push_back(name);
    }
    const auto lead = leading_storage(names);
    ASSERT_EQ(lead.has_value(), c.name.has_value());
    if (lead) {
      EXPECT_EQ(lead->storage.name(), *c.name);
      EXPECT_EQ(lead->names, c.names);
    }
  }
}

}  // namespace
}  // namespace kestl::repo
