/*
 * Exercises the profile store's reading, writing and name rules against a profiles.json placed in
 * a temporary repository. The fixture gives each test a fresh directory, a root below it and the
 * store's path, and reads saved files back as bytes so layouts can be compared exactly. Loading is
 * checked for its lenient reading of both document forms, for the single positioned cause each
 * malformed text yields, and for the file-and-name context added over invalid names. Saving is
 * checked byte for byte and for each of its failures, and every failing load is checked to have
 * left the file as written.
 */
#include "repo/profile_store.hpp"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "util/fs.hpp"

namespace kestl::repo {
namespace {

namespace stdfs = std::filesystem;
using test::TempDir;
using test::write_file;

// A repository root inside a fresh temporary directory; the root itself is not created.
class ProfileStore : public ::testing::Test {
 protected:
  // The root is only a path: the missing-file test relies on nothing being there, and tests that
  // write the store rely on write_file to make the directories on the way.
  stdfs::path root() const { return dir_.path() / "dots"; }
  stdfs::path file() const { return root() / ".kestl/profiles.json"; }
  // A read failure becomes a marker text that no expected byte string equals, so a missing or
  // unreadable file fails the comparison instead of ending the test.
  std::string saved_bytes() const { return fs::read_file(file()).value_or("<unreadable>"); }

 private:
  // gtest builds a new fixture for every test, so each test gets its own TempDir and sees none of
  // another's files.
  TempDir dir_;
};

TEST_F(ProfileStore, MissingFileReadsAsEmptyAndCreatesNothing) {
  const auto loaded = load_profiles(root());
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(*loaded, Profiles{});
  // Loading only reads: the control directory must still be absent afterwards.
  EXPECT_FALSE(fs::exists(root() / ".kestl"));

  // A link that leads nowhere is as good as no file.
  stdfs::create_directories(root() / ".kestl");
  // The link's target is never created, so profiles.json exists only as a dangling link, and it
  // must read as the empty document rather than as a read error.
  stdfs::create_symlink(root() / "nowhere.json", file());
  // The fallback names an active profile, so a failed load cannot compare equal to the empty
  // Profiles.
  EXPECT_EQ(load_profiles(root()).value_or(Profiles{{"x"}, {}}), Profiles{});
}

TEST_F(ProfileStore, ReadsLeniently) {
  // Expected from three texts below: the current form, the same with unknown members, and the
  // older array form; "home" has no description, which both {} and a null description read as.
  const Profiles work_active{"work", {{"work", {"Office"}}, {"home", {}}}};
  struct Case {
    std::string text;
    Profiles expected;
  };
  const Case cases[] = {
      {"{}", Profiles{}},
      {" \n{\"active\": null, \"profiles\": {}}\n\n", Profiles{}},
      {R"({"active": "work", "profiles": {"work": {"description": "Office"}, "home": {}}})",
       work_active},
      // Members nobody knows are ignored, at every level; null reads as absent.
      {R"({"version": 3, "active": "work", "x": [1, {"a": 1}],
          "profiles": {"work": {"description": "Office", "color": "red"},
                       "home": {"description": null}}})",
       work_active},
      {R"({"active": "ghost"})", Profiles{"ghost", {}}},
      {R"({"profiles": {"é": {"description": "Ünïcode\ttab"}}})",
       Profiles{std::nullopt, {{"é", {"Ünïcode\ttab"}}}}},
      // The older array form.
      {R"(["work", {"work": {"description": "Office"}, "home": {}}])", work_active},
      {R"([null, {}])", Profiles{}},
      // The same member name in different objects is no duplicate.
      {R"({"profiles": {"a": {"description": "a"}, "b": {"description": "b"}}, "description": 1})",
       Profiles{std::nullopt, {{"a", {"a"}}, {"b", {"b"}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case overwrites the same file, so nothing from an earlier case carries into the next.
    write_file(file(), c.text);
    const auto loaded = load_profiles(root());
    ASSERT_TRUE(loaded) << loaded.error().causes().at(0);
    EXPECT_EQ(*loaded, c.expected);
  }
}

TEST_F(ProfileStore, MalformedDocumentsFailWithThePlaceOfTheProblem) {
  struct Case {
    std::string text;
    std::string cause;
  };
  // Positions are 1-based. For a duplicate, the column is the key's closing quote: in {"profiles":
  // {"w": {}, "w": {}}} the second "w" closes at column 26. For a wrong scalar, it is the value's
  // last character: null ends at column 17. An array of the wrong length points at its closing
  // bracket: column 8 in ["work"].
  const Case cases[] = {
      {"{\n  \"active\": null,\n  \"active\": \"work\"\n}",
       "duplicate field `active` at line 3, column 10"},
      {R"({"profiles": {"w": {"description": "a", "description": "b"}}})",
       "duplicate field `description` at line 1, column 53"},
      {R"({"profiles": {"w": {}, "w": {}}})", "duplicate field `w` at line 1, column 26"},
      {R"({"x": {"k": 1, "k": 2}})", "duplicate field `k` at line 1, column 18"},
      {"{\"active\": 3,\n\"profiles\": {}}",
       "invalid type: number `3`, expected a string or null for `active` at line 1, column 12"},
      {R"({"active": ["work"]})",
       "invalid type: array, expected a string or null for `active` at line 1, column 12"},
      {R"({"profiles": []})",
       "invalid type: array, expected an object for `profiles` at line 1, "
       "column 14"},
      {R"({"profiles": null})",
       "invalid type: null, expected an object for `profiles` at line 1, column 17"},
      {R"({"profiles": {"w": "Office"}})",
       "invalid type: string \"Office\", expected an object for profile `w` at line 1, column 27"},
      {R"({"profiles": {"w": {"description": true}}})",
       "invalid type: boolean `true`, expected a string or null for the description of profile "
       "`w` at line 1, column 39"},
      {R"("work")",
       "invalid type: string \"work\", expected an object or an array of two elements for the "
       "document at line 1, column 6"},
      {R"(["work"])", "invalid length 1, expected an array of two elements at line 1, column 8"},
      {R"([null, {}, 1])",
       "invalid length 3, expected an array of two elements at line 1, "
       "column 13"},
      {R"([1.5, {}])",
       "invalid type: number `1.5`, expected a string or null for `active` at line 1, column 4"},
      {"{\n  \"active\": 3\n}",
       "invalid type: number `3`, expected a string or null for `active` at line 2, column 13"},
      {"7",
       "invalid type: number `7`, expected an object or an array of two elements for the "
       "document at line 1, column 1"},
      // The first problem in the text wins over a later syntax error.
      {R"({"active": 1, "active": 2 x)",
       "invalid type: number `1`, expected a string or null for `active` at line 1, column 12"},
      {"{\"active\": null} x",
       "parse error at line 1, column 18: syntax error while parsing value - invalid literal; "
       "last read: '\"active\": null} x'; expected end of input"},
      {"",
       "parse error at line 1, column 1: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', or a literal"},
      {R"({"active": null,})",
       "parse error at line 1, column 17: syntax error while parsing object key - unexpected '}'; "
       "expected string literal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write_file(file(), c.text);
    const auto loaded = load_profiles(root());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message(), "Failed to parse profiles file");
    // Exactly one cause: the positioned reason, with nothing chained below it.
    EXPECT_EQ(loaded.error().causes(), std::vector<std::string>{c.cause});
    EXPECT_EQ(saved_bytes(), c.text);  // reading never rewrites
  }
}

TEST_F(ProfileStore, ActiveOrProfileNameThatIsNoProfileNameFailsNamingTheFileAndTheName) {
  // Each name chooses a directory below profiles/ that commands walk and where added files go:
  // it must stay one name below profiles/, or a cloned store could send them to .git/config or
  // out of the repository.
  const std::vector<std::string> bad = {"../.git", "..",    ".",     "a/b",
                                        "/etc",    "work/", " work", "work\u2028"};
  // The bad names cover the parent and current directory, a separator inside, a leading slash, a
  // trailing slash, a leading space and a trailing Unicode line separator.
  for (const std::string& name : bad) {
    SCOPED_TRACE(name);
    // Messages name the store by its full path, built here as file().string().
    const std::string active = "`active` in " + file().string() + " is not a valid profile name";
    const std::string listed =
        "Profile `" + name + "` in " + file().string() + " is not a valid profile name";
    // The same name is tried in four places: as active in the object form and in the array form,
    // then as a listed profile in each form.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"active": ")" + name + R"(", "profiles": {}})", active},
        {R"([")" + name + R"(", {}])", active},
        {R"({"active": null, "profiles": {"work": {}, ")" + name + R"(": {}}})", listed},
        {R"([null, {")" + name + R"(": {"description": null}}])", listed},
    };
    for (const auto& [text, cause] : cases) {
      write_file(file(), text);
      const auto loaded = load_profiles(root());
      ASSERT_FALSE(loaded);
      EXPECT_EQ(loaded.error().message(), "Failed to parse profiles file");
      // Two causes, outermost first: which field of which file, then validate_profile_name's own
      // message for the name.
      EXPECT_EQ(
          loaded.error().causes(),
          (std::vector<std::string>{cause, "Invalid profile name '" + name +
                                               "'. Use a single name without path separators."}));
      EXPECT_EQ(saved_bytes(), text);
    }
  }
  // Names the readers take as they are still read: none, the shared storage's spellings, and
  // names only new profiles may not get.
  const std::vector<std::string> good = {"", "no profile", "common", "default", ".git", "..."};
  // The empty name is accepted only as the active field, where it means no active profile.
  // Reserved spellings, and names refused only for new profiles, still load.
  for (const std::string& name : good) {
    SCOPED_TRACE(name);
    write_file(file(), R"({"active": ")" + name + R"("})");
    const auto loaded = load_profiles(root());
    ASSERT_TRUE(loaded) << loaded.error().causes().at(0);
    EXPECT_EQ(loaded->active, name);
    // validate_profile_name refuses the empty name, so it is not tried as a listed profile.
    if (!name.empty()) {
      write_file(file(), R"({"profiles": {")" + name + R"(": {}}})");
      // Only success is checked here; the listed names are not compared.
      EXPECT_TRUE(load_profiles(root()));
    }
  }
}

// Bytes that are not UTF-8 fail as a read before any parsing, so the message is the read error,
// not the parse error.
TEST_F(ProfileStore, UnreadableFilesAreReadErrors) {
  write_file(file(), "{\"active\": \"w\xFF\"}");
  auto loaded = load_profiles(root());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message(), "Failed to read profiles file");
  EXPECT_EQ(loaded.error().causes(),
            std::vector<std::string>{"stream did not contain valid UTF-8"});

  stdfs::remove(file());
  // Unlike the dangling link, a directory standing where the file should be is not treated as a
  // missing file.
  stdfs::create_directory(file());
  loaded = load_profiles(root());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message(), "Failed to read profiles file");
  EXPECT_EQ(loaded.error().causes(), std::vector<std::string>{"Is a directory"});
}

TEST_F(ProfileStore, SavesTheExactLayout) {
  struct Case {
    const char* name;
    Profiles profiles;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", Profiles{}, "{\n  \"active\": null,\n  \"profiles\": {}\n}"},
      {"filled",
       Profiles{"work", {{"work", {"Office \"A\"\\é"}}, {"laptop", {}}, {"Zed", {"\x01"}}}},
       "{\n  \"active\": \"work\",\n  \"profiles\": {\n"
       "    \"Zed\": {\n      \"description\": \"\\u0001\"\n    },\n"
       "    \"laptop\": {\n      \"description\": null\n    },\n"
       "    \"work\": {\n      \"description\": \"Office \\\"A\\\"\\\\é\"\n    }\n  }\n}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases save into the same root, the second replacing the first.
    ASSERT_TRUE(save_profiles(root(), c.profiles));
    EXPECT_EQ(saved_bytes(), c.bytes);
    // Reading the bytes back must give the value saved; the fallback "?" keeps a failed load from
    // matching.
    EXPECT_EQ(load_profiles(root()).value_or(Profiles{{"?"}, {}}), c.profiles);
  }
  // The write goes through a temporary file that does not stay behind.
  std::vector<stdfs::path> control;
  // Listed after both saves, so neither write may leave its temporary file behind.
  for (const auto& entry : stdfs::directory_iterator(root() / ".kestl")) {
    control.push_back(entry.path().filename());
  }
  EXPECT_EQ(control, std::vector<stdfs::path>{"profiles.json"});
}

TEST_F(ProfileStore, SavingDropsMembersNobodyKnows) {
  // "version" and "x" are not part of the document, so loading drops them; the save then writes
  // only the known members, with the absent description as null.
  write_file(file(), R"({"version": 2, "active": null, "profiles": {"w": {"x": 1}}})");
  const auto loaded = load_profiles(root());
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(save_profiles(root(), *loaded));
  EXPECT_EQ(saved_bytes(),
            "{\n  \"active\": null,\n  \"profiles\": {\n    \"w\": {\n      \"description\": "
            "null\n    }\n  }\n}");
}

TEST_F(ProfileStore, SaveFailures) {
  // A name that is not UTF-8 cannot be written as JSON; nothing is written then.
  auto saved = save_profiles(root(), Profiles{"w\xFF", {}});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "Failed to serialize profiles");
  // The index counts bytes within the offending text: 'w' is at 0, so the bad byte is at 1.
  EXPECT_EQ(saved.error().causes(),
            std::vector<std::string>{"invalid UTF-8 byte at index 1: 0xFF"});
  // Serialising fails before anything is written, so no file appears.
  EXPECT_FALSE(fs::exists(file()));

  // A directory in the file's place cannot be replaced.
  stdfs::create_directories(file());
  // create_directories made profiles.json itself a directory, which the atomic replace cannot
  // overwrite.
  saved = save_profiles(root(), Profiles{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "Failed to write profiles file");
  EXPECT_EQ(saved.error().causes(), std::vector<std::string>{"Is a directory"});

  // When the control directory cannot be made, the plain error comes back.
  TempDir other;
  // A regular file stands where the root should be, so .kestl cannot be created below it.
  write_file(other.path() / "dots", "a file where the root should be");
  saved = save_profiles(other.path() / "dots", Profiles{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "Not a directory");
  // This error comes back as it is, without the profiles wrapper, so it has a message and no
  // causes.
  EXPECT_TRUE(saved.error().causes().empty());
}

TEST(ProfileNames, ValidationAndReservedNames) {
  const char* const invalid = "invalid";
  const char* const reserved = "reserved";
  struct Case {
    std::string name;
    std::string validate;   // "" when valid, else which message
    std::string check_new;  // the same for check_new_profile_name
  };
  // Letter case matters for reserved names: "Default" passes while "default" is reserved. Every
  // name validate_profile_name refuses is refused by check_new_profile_name too, with the same
  // message.
  const Case cases[] = {
      {"work", "", ""},
      {"Default", "", ""},
      {"my laptop", "", ""},
      {"é-2", "", ""},
      {"...", "", ""},
      {".hidden", "", ""},
      {"no-profile", "", reserved},
      {"no profile", "", reserved},
      {"no_profile", "", reserved},
      {"common", "", reserved},
      {"default", "", reserved},
      {"", invalid, invalid},
      {" work", invalid, invalid},
      {"work ", invalid, invalid},
      {"\twork", invalid, invalid},
      {"work\n", invalid, invalid},
      {"\u00A0work", invalid, invalid},
      {"work\u3000", invalid, invalid},
      {"\u2028", invalid, invalid},
      {".", invalid, invalid},
      {"..", invalid, invalid},
      {"a/b", invalid, invalid},
      {"/work", invalid, invalid},
      {"work/", invalid, invalid},
      {"w\xFFork", invalid, invalid},
  };
  // Maps a result to "", invalid or reserved by its exact message. Any other message becomes a
  // text that matches no case, so it shows up in the failure.
  auto outcome = [&](const Result<void>& result, const std::string& name) -> std::string {
    if (result) {
      return "";
    }
    if (result.error().message() ==
        "Invalid profile name '" + name + "'. Use a single name without path separators.") {
      return invalid;
    }
    if (result.error().message() ==
        "'" + name + "' is a reserved name and cannot be used for a profile.") {
      return reserved;
    }
    return "unexpected: " + result.error().message();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(validate_profile_name(c.name), c.name), c.validate);
    EXPECT_EQ(outcome(check_new_profile_name(c.name), c.name), c.check_new);
  }
}

TEST(ProfileNames, NamesTheRepositoryWouldNeverSeeAreRefusedForNewProfilesOnly) {
  struct Case {
    std::string name;
    bool refused;
  };
  // Only the short name git~1, in either letter case, is refused; git~2 passes. Likewise ".git."
  // and ".git. ." are refused while ".gitx" and ".git.x" are ordinary names.
  const Case cases[] = {
      // Passed over by the scan wherever they lie.
      {".git", true},
      {".github", true},
      {".kestl", true},
      // Refused by git in any path, in every spelling that means ".git" somewhere.
      {".GIT", true},
      {".Git", true},
      {".git.", true},
      {".git. .", true},
      {".git:stream", true},
      {"git~1", true},
      {"GIT~1", true},
      // Near misses are ordinary names.
      {".gitx", false},
      {".git.x", false},
      {"git~2", false},
      {"git", false},
      {".github-work", false},
      {".kestlignore", false},
      {".Kestl", false},
  };
  // The refusal's fixed tail; the full message is the quoted name followed by it.
  const std::string hidden =
      "' cannot be used for a profile: kestl or git would never see the "
      "files stored in it.";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Names marked as not refused must pass, and the failure shows any message they got.
    const Result<void> created = check_created_profile_name(c.name);
    if (c.refused) {
      ASSERT_FALSE(created);
      EXPECT_EQ(created.error().message(), "'" + c.name + hidden);
    } else {
      EXPECT_TRUE(created) << created.error().message();
    }
    // An existing profile of that name can still be named to be used, renamed or deleted.
    EXPECT_TRUE(check_new_profile_name(c.name));
  }
  // The other rules come first.
  EXPECT_EQ(check_created_profile_name("../.git").error().message(),
            "Invalid profile name '../.git'. Use a single name without path separators.");
  // A reserved name is refused by check_created_profile_name with check_new_profile_name's
  // reserved message.
  EXPECT_EQ(check_created_profile_name("common").error().message(),
            "'common' is a reserved name and cannot be used for a profile.");
}

}  // namespace
}  // namespace kestl::repo
