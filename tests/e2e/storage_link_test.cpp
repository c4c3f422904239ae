#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/repository.hpp"
#include "support/sandbox.hpp"

// A repository can carry symbolic links where storages belong (a cloned one can hold anything).
// No command may act through them on what lies outside the repository.
namespace kestl::test {
namespace {

// What the storage links point at: HOME itself, seen from profiles/ or from the root.
constexpr const char* k_to_home_from_profiles = "../..";
constexpr const char* k_to_home_from_root = "..";

// A repository with the profiles home, work and evil, managing .bashrc, and in HOME things
// that a walk through a link to HOME would find: an empty directory, a plain file, a file in a
// directory.
void setup(Sandbox& home) {
  manage(home, {"common/.bashrc", "profiles/work/.gitconfig"},
         {.profiles = R"({"active": "work", "profiles": {"home": {}, "work": {}, "evil": {}}})"});
  home.mkdir(".gnupg/private-keys-v1.d");
  home.mkdir("Downloads");
  home.write("secret.txt", "secret");
  home.write(".ssh/id_ed25519", "key");
  trash_in_sandbox(home);
}

struct Case {
  const char* link;    // repository-relative place of the link to HOME
  const char* target;  // its content
  std::vector<std::string> args;
  int status;
  const char* said;  // the warning or error, up to the shared reason
};

TEST(StorageLink, NoCommandActsThroughALinkedStorageOnWhatLiesOutsideTheRepository) {
  const std::string warned =
      "it is a symbolic link, and kestl never follows a link out of the "
      "repository.";
  const std::vector<Case> cases = {
      {"profiles/evil", k_to_home_from_profiles, {"clean"}, 0, "Skipped profiles/evil: "},
      {"profiles", k_to_home_from_root, {"clean"}, 0, "Skipped profiles: "},
      {"common", k_to_home_from_root, {"clean"}, 0, "Skipped common: "},
      {"profiles/evil",
       k_to_home_from_profiles,
       {"profile", "list", "--long"},
       0,
       "Skipped profiles/evil: "},
      {"profiles/evil",
       k_to_home_from_profiles,
       {"profile", "del", "evil"},
       0,
       "Skipped profiles/evil: "},
      {"profiles/evil",
       k_to_home_from_profiles,
       {"profile", "mv", "evil", "--to", "home"},
       1,
       "Cannot use profiles/evil: "},
      {"profiles/evil",
       k_to_home_from_profiles,
       {"profile", "add", "home", "-f", "secret.txt", "--to", "evil"},
       1,
       "Cannot use profiles/evil: "},
      {"profiles/evil",
       k_to_home_from_profiles,
       {"profile", "rename", "evil", "other"},
       1,
       "Cannot use profiles/evil: "},
      {"profiles/evil",
       k_to_home_from_profiles,
       {"restore", "--profile", "evil", "secret.txt"},
       1,
       "Cannot use profiles/evil: "},
      {"profiles/evil",
       k_to_home_from_profiles,
       {"add", "--profile", "evil", "Downloads"},
       1,
       "Cannot use profiles/evil: "},
      {"common", k_to_home_from_root, {"profile", "migrate"}, 1, "Cannot use common: "},
      {"common/.config",
       "../../.ssh",
       {"restore", "--profile", "no-profile", ".config/id_ed25519"},
       1,
       "Cannot use common/.config: "},
      {"common/.config",
       "../../.ssh",
       {"profile", "mv", "no-profile", "-f", ".config/id_ed25519", "--to", "home"},
       1,
       "Cannot use common/.config: "},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) {
      line += " " + arg;
    }
    SCOPED_TRACE(std::string(c.link) + " ->" + line);
    Sandbox home;
    setup(home);
    if (home.exists(home.repo() / c.link)) {
      std::filesystem::rename(home.repo() / c.link, home.root() / "replaced");
    }
    home.symlink(home.repo() / c.link, c.target);
    const std::set<std::string> before = home_state(home);

    const RunResult r = home.kestl(c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // Warnings go to standard output, errors to standard error.
    EXPECT_NE((r.out + r.err).find(std::string(c.said) + warned), std::string::npos)
        << r.out << r.err;
    std::set<std::string> after = home_state(home);
    after.erase(".dotfiles/.kestl/lock");
    EXPECT_EQ(after, before);
    EXPECT_EQ(home.read("secret.txt"), "secret");
    EXPECT_EQ(home.read(".ssh/id_ed25519"), "key");
  }
}

}  // namespace
}  // namespace kestl::test
