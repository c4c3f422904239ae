#include "repo/config.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "util/fs.hpp"

namespace kestl::repo {
namespace {

namespace stdfs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

const std::string k_default_text =
    "[core]\nrepo = \"~/.dotfiles\"\nsearch_threshold = 15\ncolor = true\nwarn_secrets = true\n\n"
    "[git]\navailable = true\nauto_commit = true\n\n"
    "[crypto]\nmode = \"symmetric\"\n";

TEST(ParseConfig, AcceptedDocuments) {
  Config only_remote;
  only_remote.git.sync_remote = "origin";
  Config everything;
  everything.core = {"/srv/dots", 0, false, "thunar", false};
  everything.git = {false, false, false, "upstream", "main"};
  everything.crypto = {CryptoMode::asymmetric, "ABCD1234"};
  Config no_color;
  no_color.core.color = false;
  Config no_secret_warnings;
  no_secret_warnings.core.warn_secrets = false;
  Config non_ascii;
  non_ascii.core.repo = "\xC3\xA7\xC3\xA0";                  // çà
  non_ascii.core.file_manager = "\xC3\xBC\xEF\xBB\xB7";      // üﻷ
  non_ascii.git.sync_remote = "\xC3\xA9t\xC3\xA9 \xD0\x96";  // été Ж

  struct Case {
    std::string text;
    Config expected;
  };
  const Case cases[] = {
      {"", Config{}},
      {"# nothing but a comment\n\n", Config{}},
      {"[git]\nsync_remote = \"origin\"\n", only_remote},
      {"[core]\nrepo = \"/srv/dots\"\nsearch_threshold = 0\ncolor = false\n"
       "file_manager = 'thunar'\nwarn_secrets = false\n[git]\navailable = false\nenable = "
       "false\nauto_commit = false\n"
       "sync_remote = \"upstream\"\nsync_branch = \"main\"\n"
       "[crypto]\nmode = \"asymmetric\"\ngpg_key = \"ABCD1234\"\n",
       everything},
      // Unknown keys and tables are ignored, wherever they are.
      {"top = 1\n[core]\ntheme = \"dark\"\n[core.nested]\nx = 1\n[ui]\ncolor = \"x\"\n", Config{}},
      {"\xEF\xBB\xBF[core]\r\ncolor = false\r\n", no_color},  // BOM and CRLF
      {"core.color = false\n", no_color},
      {"core = { color = false }\n", no_color},
      {"[core]\nwarn_secrets = false\n", no_secret_warnings},
      // Text the parser's whitespace table has no entry for, in comments and strings, and first
      // after a line-ending backslash.
      {"# caf\xC3\xA9\n[core]\nrepo = '\xC3\xA7\xC3\xA0'\nfile_manager = \"\xC3\xBC\xEF\xBB\xB7\"\n"
       "[git]\nsync_remote = \"\"\"\\\n   \xC3\xA9t\xC3\xA9 \\\n\xD0\x96\"\"\"\n",
       non_ascii},
      // Quoted keys keep such text, so that these keys stay apart.
      {"x = [1, 'a\xC3\xA9', {k.'\xC3\xA9' = 1, k.'\xC3\xBC' = 2}]\n[core.'\xC8\xBD']\n"
       "x.'\xC3\xA9' = 1\nx.'\xC3\xBC' = 2\n",
       Config{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_config(c.text);
    ASSERT_TRUE(parsed) << parsed.error().causes().at(0);
    EXPECT_EQ(*parsed, c.expected);
  }
}

TEST(ParseConfig, RejectedDocumentsGiveOneCauseWithThePosition) {
  struct Case {
    std::string text;
    std::string cause;
  };
  const Case cases[] = {
      {"[core]\ncolor = \"yes\"\n",
       "invalid type: string \"yes\", expected a boolean for key `core.color` at line 2, column 9"},
      {"[core]\ncolor = 1\n",
       "invalid type: integer `1`, expected a boolean for key `core.color` at line 2, column 9"},
      {"[core]\nrepo = 5\n",
       "invalid type: integer `5`, expected a string for key `core.repo` at line 2, column 8"},
      {"[core]\nsearch_threshold = -3\n",
       "invalid value: integer `-3`, expected an unsigned integer for key "
       "`core.search_threshold` at line 2, column 20"},
      {"[core]\nsearch_threshold = 15.0\n",
       "invalid type: float `15.0`, expected an unsigned integer for key "
       "`core.search_threshold` at line 2, column 20"},
      {"[core]\nsearch_threshold = 4294967296\n",
       "invalid value: integer `4294967296`, expected an unsigned integer up to 4294967295 for "
       "key `core.search_threshold` at line 2, column 20"},
      {"[core]\nwarn_secrets = \"no\"\n",
       "invalid type: string \"no\", expected a boolean for key `core.warn_secrets` at line 2, "
       "column 16"},
      {"[core]\nfile_manager = [\"a\"]\n",
       "invalid type: array, expected a string for key `core.file_manager` at line 2, column 16"},
      {"[git]\nenable = \"no\"\n",
       "invalid type: string \"no\", expected a boolean for key `git.enable` at line 2, column 10"},
      {"[git]\nsync_branch = true\n",
       "invalid type: boolean `true`, expected a string for key `git.sync_branch` at line 2, "
       "column 15"},
      {"[crypto]\nmode = \"Symmetric\"\n",
       "unknown variant `Symmetric`, expected `symmetric` or `asymmetric` for key `crypto.mode` at "
       "line 2, column 8"},
      {"[core]\ncolor = 1979-05-27\n",
       "invalid type: date `1979-05-27`, expected a boolean for key `core.color` at line 2, "
       "column 9"},
      {"[crypto]\nmode = 1\n",
       "invalid type: integer `1`, expected a string for key `crypto.mode` at line 2, column 8"},
      {"core = \"x\"\n",
       "invalid type: string \"x\", expected a table for key `core` at line 1, column 8"},
      {"[[git]]\n", "invalid type: array, expected a table for key `git` at line 1, column 1"},
      {"[git]\nauto_commit = true\nauto_commit = false\n",
       "Error while parsing key-value pair: cannot redefine existing boolean 'auto_commit' at "
       "line 3, column 15"},
      {"[core]\n[core]\n",
       "Error while parsing table header: cannot redefine existing table 'core' at line 2, "
       "column 1"},
      {"[core]\nrepo = ~/.dotfiles\n",
       "Error while parsing value: could not determine value type at line 2, column 8"},
      // Characters outside strings, or escaped, that the parser's whitespace table has no entry
      // for are named as they are.
      {"[core]\n\xC3\xA9 = 1\n",
       "Error while parsing root table: expected keys, tables, whitespace or comments, saw "
       "'\xC3\xA9' at line 2, column 1"},
      {"[core]\ncolor = true\xEF\xBB\xB7\n",
       "Error while parsing boolean: expected value-terminator, saw '\xEF\xBB\xB7' at line 2, "
       "column 13"},
      {"[core]\nrepo = \"\"\"\\\xC3\xA9\"\"\"\n",
       "Error while parsing string: unknown escape sequence '\\\xC3\xA9' at line 2, column 12"},
      {"[core]\nrepo = \"\"\"x\"\"\"\"\xD0\x96\n",
       "Error while parsing key-value pair: expected a comment or whitespace, saw '\xD0\x96' at "
       "line 2, column 16"},
      // After a value, a space and one digit: the parser would read on past the digit unchecked.
      {"[core]\ncolor = 1979-05-27 7\n",
       "Error while parsing key-value pair: expected a comment or whitespace, saw '7' at line 2, "
       "column 20"},
      {"x = [1979-05-27 7]\n",
       "Error while parsing array: expected comma or closing ']', saw '7' at line 1, column 17"},
      {"x = 0989-04-29 7 'C\xC3\x83:00Z\n",
       "Error while parsing key-value pair: expected a comment or whitespace, saw '7' at line 1, "
       "column 16"},
      // The parser reads a number on to its end before it checks it.
      {"[core]\nsearch_threshold = 1'\xC8\xBD'\n",
       "Error while parsing decimal integer: expected digit, saw \''\' at line 2, column 21"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_config(c.text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message(), "Failed to parse config.toml");
    EXPECT_EQ(parsed.error().causes(), std::vector<std::string>{c.cause});
  }
}

TEST(RenderConfig, WritesTheFixedLayoutWithOptionalKeysOnlyWhenSet) {
  EXPECT_EQ(render_config(Config{}), k_default_text);

  Config full;
  full.core = {"~/dots", 3, false, "nautilus", false};
  full.git = {true, true, false, "origin", "main"};
  full.crypto = {CryptoMode::asymmetric, "me@example.org"};
  EXPECT_EQ(render_config(full),
            "[core]\nrepo = \"~/dots\"\nsearch_threshold = 3\ncolor = false\n"
            "warn_secrets = false\nfile_manager = \"nautilus\"\n\n"
            "[git]\navailable = true\nenable = true\nauto_commit = false\n"
            "sync_remote = \"origin\"\nsync_branch = \"main\"\n\n"
            "[crypto]\nmode = \"asymmetric\"\ngpg_key = \"me@example.org\"\n");

  Config disabled;
  disabled.git.enable = false;
  EXPECT_NE(render_config(disabled).find("available = true\nenable = false\nauto_commit"),
            std::string::npos);
}

TEST(RenderConfig, RoundTripsTrickyStrings) {
  const std::string tricky[] = {
      "thu\"nar\\ \t\n\r\b\f\x01\x1f\x7f",
      "'single' and \"double\" quotes",
      "C:\\Users\\me",
      "\xC3\xA9t\xC3\xA9 \xE2\x9C\x94 \xF0\x9F\x98\x80",
      "trailing backslash \\",
      "#not a comment",
  };
  for (const auto& text : tricky) {
    SCOPED_TRACE(text);
    Config config;
    config.core.repo = text;
    config.core.file_manager = text;
    config.git.sync_remote = text;
    config.git.sync_branch = text;
    config.crypto.gpg_key = text;
    const auto parsed = parse_config(render_config(config));
    ASSERT_TRUE(parsed) << parsed.error().causes().at(0);
    EXPECT_EQ(*parsed, config);
  }
}

TEST(ParseConfig, UnknownKeysAreDroppedByTheNextRender) {
  const auto parsed = parse_config("[core]\ntheme = \"dark\"\n[extra]\nx = 1\n");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(render_config(*parsed), k_default_text);
}

// The file location and load/save, with HOME and XDG_CONFIG_HOME pointing into a temporary tree.
class ConfigFile : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedEnv home{"HOME", dir.path().string()};
  ScopedEnv xdg{"XDG_CONFIG_HOME", std::nullopt};
  stdfs::path path = dir.path() / ".config/kestl/config.toml";
};

TEST_F(ConfigFile, PathFollowsXdgConfigHomeOnlyWhenAbsolute) {
  struct Case {
    std::optional<std::string> xdg;
    stdfs::path expected;
  };
  const Case cases[] = {
      {std::nullopt, path},
      {"", path},
      {"relative/dir", path},
      {"/tmp/cfg", "/tmp/cfg/kestl/config.toml"},
      {"/tmp/cfg/", "/tmp/cfg/kestl/config.toml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg.value_or("(unset)"));
    ScopedEnv set_xdg("XDG_CONFIG_HOME", c.xdg);
    EXPECT_EQ(config_path(), c.expected);
  }
}

TEST_F(ConfigFile, MissingFileGivesDefaultsAndCreatesNothing) {
  const auto loaded = load_config();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, Config{});
  EXPECT_FALSE(fs::exists(dir.path() / ".config"));
}

TEST_F(ConfigFile, LoadReadsTheFileAndReportsParseErrors) {
  write_file(path, "[git]\nsync_remote = \"origin\"\n");
  auto loaded = load_config();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->git.sync_remote, "origin");

  write_file(path, "[crypto]\nmode = \"Symmetric\"\n");
  loaded = load_config();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message(), "Failed to parse config.toml");
  EXPECT_EQ(loaded.error().causes().size(), 1u);
}

TEST_F(ConfigFile, UnreadableContentIsAReadError) {
  struct Case {
    const char* name;
    bool make_directory;
    std::string bytes;
    std::string cause;
  };
  const Case cases[] = {
      {"directory", true, "", "Is a directory"},
      {"invalid UTF-8", false, "[core]\nrepo = \"\xFF\"\n", "stream did not contain valid UTF-8"},
      {"invalid UTF-8 in a comment", false, "# caf\xE9\n", "stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    stdfs::remove_all(path, ec);
    if (c.make_directory) {
      stdfs::create_directories(path, ec);
    } else {
      write_file(path, c.bytes);
    }
    const auto loaded = load_config();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message(), "Failed to read config from " + path.string());
    EXPECT_EQ(loaded.error().causes(), std::vector<std::string>{c.cause});
  }
}

TEST_F(ConfigFile, SaveWritesExactBytesThroughNewParentsAndLeavesNoTempFiles) {
  ASSERT_TRUE(save_config(Config{}));
  EXPECT_EQ(fs::read_file(path).value(), k_default_text);

  // A second save replaces the file whole, dropping keys it does not know.
  write_file(path, "# mine\n[core]\ntheme = \"dark\"\n");
  Config changed;
  changed.crypto.gpg_key = "KEY";
  ASSERT_TRUE(save_config(changed));
  EXPECT_EQ(fs::read_file(path).value(), render_config(changed));
  EXPECT_EQ(load_config().value(), changed);

  std::vector<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(path.parent_path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"config.toml"});
}

TEST_F(ConfigFile, SaveWritesThroughALinkedConfigFile) {
  const stdfs::path stored = dir.path() / "dots/common/.config/kestl/config.toml";
  write_file(stored, "");
  std::error_code ec;
  stdfs::create_directories(path.parent_path(), ec);
  stdfs::create_symlink(stored, path, ec);
  ASSERT_FALSE(ec) << ec.message();

  ASSERT_TRUE(save_config(Config{}));
  EXPECT_EQ(fs::kind_of(path).value(), fs::FileKind::symlink);
  EXPECT_EQ(fs::read_file(stored).value(), k_default_text);
}

TEST_F(ConfigFile, SaveErrorsCarryNoContext) {
  write_file(dir.path() / ".config", "a file where a directory must go");
  const auto saved = save_config(Config{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "Not a directory");
  EXPECT_TRUE(saved.error().causes().empty());
}

}  // namespace
}  // namespace kestl::repo
