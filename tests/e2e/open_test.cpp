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

// Fake launchers in <root>/bin, each recording its name and arguments joined by '|' in
// <root>/opened. They outlive kestl, so the record is waited for (the run's time limit bounds it).
class FakeLaunchers {
 public:
  explicit FakeLaunchers(Sandbox& home) : home_(home), path_(home.env().at("PATH")) {}

  void add(const std::string& name) {
    const stdfs::path script = home_.root() / "bin" / name;
    home_.write(script, "#!/bin/sh\n(IFS='|'; printf '%s\\n' \"${0##*/}|$*\") >> '" +
                            record().string() + "'\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  }
  // Only the fakes on kestl's PATH.
  void only_fakes() {
    home_.mkdir(home_.root() / "bin");
    home_.set_env("PATH", (home_.root() / "bin").string());
  }
  // The first launcher's record, once there is one.
  std::string wait_for_record() {
    home_.set_env("PATH", path_);
    return home_
        .run(
            {"sh", "-c", "until [ -s \"$0\" ]; do sleep 0.01; done; cat \"$0\"", record().string()})
        .out;
  }

 private:
  stdfs::path record() const { return home_.root() / "opened"; }

  Sandbox& home_;
  std::string path_;
};

TEST(Open, ShowsTheRepositoryInTheConfiguredOrTheDesktopsFileManager) {
  struct Case {
    const char* name;
    std::string config;  // config.toml; empty: none
    bool repository;
    std::string opened;  // {repo} replaced
  };
  const Case cases[] = {
      {"default opener", "", true, "xdg-open|{repo}\n"},
      {"configured, trimmed", "[core]\nfile_manager = \" myfm \"\n", true, "myfm|{repo}\n"},
      {"missing root is handed over all the same", "", false, "xdg-open|{repo}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox home;
    if (c.repository) {
      make_repository(home, {"common/.bashrc"});
    }
    if (!c.config.empty()) {
      home.write(home.config_path(), c.config);
    }
    FakeLaunchers launchers(home);
    launchers.only_fakes();
    launchers.add("xdg-open");
    launchers.add("myfm");
    const RunResult r = home.kestl({"open"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(launchers.wait_for_record(), with_paths(c.opened, home));
  }
}

TEST(Open, NoProgramThatStartsIsAnError) {
  struct Case {
    std::string config;
    std::string err;
  };
  const Case cases[] = {
      {"[core]\nfile_manager = \"kestl-no-such-manager\"\n",
       "Error: Failed to open file manager: kestl-no-such-manager\n\nCaused by:\n    No such file "
       "or directory\n"},
      {"", "Error: Failed to open file manager\n\nCaused by:\n    No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    Sandbox home;
    make_repository(home, {"common/.bashrc"});
    home.write(home.config_path(), c.config);
    FakeLaunchers launchers(home);
    // xdg-open is there, but a configured program is the only one tried.
    launchers.only_fakes();
    if (!c.config.empty()) {
      launchers.add("xdg-open");
    }
    const RunResult r = home.kestl({"open"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace kestl::test
