/*
 * Checks how Workspace::storage picks a storage from a --profile value or from the active profile,
 * errors included, and that reading through a workspace writes nothing until save_profiles is
 * called.
 */
#include "link/workspace.hpp"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "repo/profile_store.hpp"
#include "support/sample_repository.hpp"
#include "support/temp_dir.hpp"
#include "util/fs.hpp"

namespace kestl::link {
namespace {

using test::write_file;

class WorkspaceTest : public test::SampleRepository {
 protected:
  // The storage's name, or the error.
  std::string storage_for(std::optional<std::string_view> profile) const {
    // A new Workspace per call, so each case reads the store as set_active or write_file just left
    // it.
    Workspace workspace(repo());
    const Result<repo::Storage> storage = workspace.storage(profile);
    return storage ? storage->name() : "error: " + storage.error().message();
  }
};

TEST_F(WorkspaceTest, AProfileOptionMustNameAProfileOfTheStore) {
  struct Case {
    std::optional<std::string> active;
    std::optional<std::string_view> value;
    std::string expected;
  };
  // Both 'no-profile' and an empty active name give the shared storage, whose name is 'common'.
  const Case cases[] = {
      {{}, "work", "work"},
      {{}, "no-profile", "common"},
      {{}, "default", "default"},
      {{}, "ghost", "error: Profile 'ghost' not found."},
      {{}, "a/b", "error: Invalid profile name 'a/b'. Use a single name without path separators."},
      // Without a value: the active profile's storage, else the shared one.
      {{}, {}, "common"},
      {"laptop", {}, "laptop"},
      {"", {}, "common"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value.value_or("(none)")) + " / " + c.active.value_or("(none)"));
    set_active(c.active);
    EXPECT_EQ(storage_for(c.value), c.expected);
  }
  // A broken store matters only to a profile.
  write_file(root() / ".kestl/profiles.json", "garbage");
  // 'no-profile' never reads the store, so the garbage goes unnoticed; 'work' needs the store and
  // fails on it.
  EXPECT_EQ(storage_for("no-profile"), "common");
  // rfind at position 0 tests for a prefix, leaving the parser's own details unchecked.
  EXPECT_EQ(storage_for("work").rfind("error: Failed to parse profiles file", 0), 0u);
}

TEST_F(WorkspaceTest, ReadingCreatesNothingAndChangesAreSavedOnlyWhenAsked) {
  // With .kestl gone, loading must succeed on a missing store, and none of the readers may create
  // the directory.
  std::filesystem::remove_all(root() / ".kestl");
  Workspace workspace(repo());
  ASSERT_TRUE(workspace.profiles());
  ASSERT_TRUE(workspace.effective_files());
  static_cast<void>(workspace.ignore());
  EXPECT_FALSE(fs::exists(root() / ".kestl"));

  auto store = workspace.profiles_to_change();
  ASSERT_TRUE(store);
  (*store)->active = "work";
  // The edit shows before any save because both accessors share one cached store.
  EXPECT_EQ(*workspace.active_profile(), std::optional<std::string_view>("work"));
  ASSERT_TRUE(workspace.save_profiles());
  const auto saved = repo::load_profiles(root());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->active, "work");
}

}  // namespace
}  // namespace kestl::link
