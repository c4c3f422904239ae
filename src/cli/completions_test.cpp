// The generated scripts are loaded into the real shells, which complete command lines
// without a terminal where they can (bash, fish) and in a pseudo-terminal driven by
// zsh's zpty module where they cannot (zsh, elvish). PowerShell is not installable
// here, so its script is checked by its key lines.
#include "cli/completions.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <streambuf>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/shell_completion.hpp"
#include "support/temp_dir.hpp"
#include "util/env.hpp"
#include "util/process.hpp"

namespace kestl::cli {
namespace {

namespace fs = std::filesystem;
using test::Candidate;
using test::Case;
using test::complete_with_bash;
using test::complete_with_fish;
using test::complete_with_zsh;
using test::expect_offers;
using test::k_pty_driver;
using test::lines;
using test::Offers;
using test::parse_records;
using test::read_file;
using test::run_shell;
using test::TempDir;
using test::write_file;

// A help text with every character the shells treat specially. Were any of it run as
// code, the command substitutions would create the file "pwned".
constexpr std::string_view k_tricky =
    "Say \"hi\" & it's (really) *all* $HOME [x] a:b back\\slash \\\\ `touch pwned` "
    "$(touch pwned) \xE2\x80\x98"
    "curly\xE2\x80\x99 100% {braces} ;|<>";

// The sub-command names below `path` in the real tree, plus `help`.
std::vector<std::string> subcommands_of(const std::vector<std::string>& path) {
  const CommandSpec* node = &command_tree();
  for (const std::string& name : path) {
    const auto& subs = node->subcommands;
    const auto found = std::find_if(subs.begin(), subs.end(),
                                    [&](const CommandSpec& sub) { return sub.name == name; });
    if (found == subs.end()) {
      ADD_FAILURE() << "no command " << name;
      return {};
    }
    node = &*found;
  }
  std::vector<std::string> names;
  for (const CommandSpec& sub : node->subcommands) {
    names.push_back(sub.name);
  }
  names.push_back("help");
  return names;
}

// The shells run in a directory holding the file notes.txt and the directory subdir.
const std::vector<std::string> k_files = {"notes.txt", "subdir"};
// The options of `list` other than the conflicting --source and --tree.
const std::vector<std::string> k_list_options = {"--long",    "--export",  "--import", "--less",
                                                 "--profile", "--dry-run", "--help"};

std::vector<std::string> plus(std::vector<std::string> words,
                              const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

std::vector<Case> grammar_cases() {
  return {
      {"kestl ", subcommands_of({})},
      {"kestl pr", {"profile"}},
      {"kestl profile ", subcommands_of({"profile"})},
      {"kestl exclude ", {"add", "rm", "list", "help"}},
      {"kestl help pro", {"profile"}},
      {"kestl profile help m", {"mv", "migrate"}},
      {"kestl completions ", {"bash", "elvish", "fish", "powershell", "zsh"}},
      {"kestl -", {"-h", "--help", "-V", "--version"}},
      // The options of the node at the full path, not of another command of that name.
      {"kestl profile add work --", {"--files", "--to", "--dry-run", "--help"}},
      {"kestl secret add --", {"--help"}},
      {"kestl add --", {"--profile", "--dry-run", "--nolink", "--quiet", "--force", "--help"}},
      // Option values are skipped while walking, one for -p, several for -f.
      {"kestl add -p x --d", {"--dry-run"}},
      {"kestl profile add -f a b --", {"--files", "--to", "--dry-run", "--help"}},
      {"kestl list --source --", plus({"--source", "--tree"}, k_list_options)},
      // File names for option values, further --files values and positionals.
      {"kestl backup --output ", k_files},
      {"kestl list --export ", k_files},
      {"kestl group add dev --files a ", k_files},
      {"kestl add ", k_files},
  };
}

// The description shown with `text` when completing `line`.
std::string description_of(const Offers& offers, const std::string& line, std::string_view text) {
  const auto found = offers.find(line);
  if (found == offers.end()) {
    return "<no result for " + line + ">";
  }
  for (const Candidate& candidate : found->second) {
    if (candidate.text == text) {
      return candidate.description;
    }
  }
  return "<" + std::string(text) + " not offered>";
}

// A tree whose help texts hold everything the scripts must quote.
CommandSpec tricky_tree() {
  ArgSpec flag;
  flag.kind = ArgKind::flag;
  flag.long_name = "weird";
  flag.help = std::string(k_tricky) + " flag";
  ArgSpec option;
  option.kind = ArgKind::option;
  option.short_name = "o";
  option.long_name = "out";
  option.value_name = "FILE";
  option.help = std::string(k_tricky) + " option";
  ArgSpec positional;
  positional.kind = ArgKind::positional;
  positional.value_name = "PATH";
  positional.help = std::string(k_tricky);

  CommandSpec sub;
  sub.name = "quote";
  sub.about = std::string(k_tricky);
  sub.args = {flag, option, positional};
  CommandSpec root;
  root.name = "kestl";
  root.about = "root";
  root.subcommands = {sub};
  return root;
}

const std::vector<Case> k_tricky_cases = {
    {"kestl ", {"quote", "help"}},
    {"kestl quote --", {"--weird", "--out", "--help"}},
};

// A working directory with the files the cases expect, and room for the scripts.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty()) << "no temporary directory";
    cwd_ = dir_.path() / "cwd";
    write_file(cwd_ / "notes.txt", "");
    write_file(cwd_ / "subdir" / "inside.txt", "");
  }

  // Writes the script for `shell` generated from `root` to `name` in the temporary
  // directory.
  fs::path write_script(const CommandSpec& root, std::string_view shell, const fs::path& name) {
    const std::optional<std::string> script = completion_script(root, shell);
    EXPECT_TRUE(script.has_value());
    fs::path path = dir_.path() / name;
    write_file(path, script.value_or(""));
    return path;
  }

  // Whether running the scripts executed text meant as help.
  bool pwned() const { return fs::exists(cwd_ / "pwned") || fs::exists(dir_.path() / "pwned"); }

  TempDir dir_;
  fs::path cwd_;
};

TEST(CompletionScript, ExistsExactlyForTheFiveShellNames) {
  const struct {
    std::string_view shell;
    bool supported;
  } cases[] = {
      {"bash", true},       {"zsh", true},   {"fish", true},   {"elvish", true},
      {"powershell", true}, {"Bash", false}, {"ZSH", false},   {"", false},
      {"sh", false},        {"pwsh", false}, {"bash ", false}, {"fish\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("shell \"" + std::string(c.shell) + "\"");
    const std::optional<std::string> script = completion_script(command_tree(), c.shell);
    EXPECT_EQ(script.has_value(), c.supported);
    if (script) {
      EXPECT_NE(script->find("kestl"), std::string::npos);
    }
  }
}

// Swaps the buffer of std::cout for the test's lifetime.
class CoutRedirect {
 public:
  explicit CoutRedirect(std::streambuf* buffer) : old_(std::cout.rdbuf(buffer)) {}
  ~CoutRedirect() {
    std::cout.rdbuf(old_);
    std::cout.clear();
  }
  CoutRedirect(const CoutRedirect&) = delete;
  CoutRedirect& operator=(const CoutRedirect&) = delete;

 private:
  std::streambuf* old_;
};

// A stream buffer whose every write fails, like a full disk.
class FailingBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(WriteCompletions, WritesTheScriptOrFails) {
  for (const std::string shell : {"bash", "zsh", "fish", "elvish", "powershell"}) {
    SCOPED_TRACE(shell);
    std::stringbuf out;
    Result<void> result;
    {
      CoutRedirect redirect(&out);
      result = write_completions({shell});
    }
    EXPECT_TRUE(result) << (result ? "" : result.error().message());
    EXPECT_EQ(out.str(), completion_script(command_tree(), shell).value_or("<none>"));
  }

  for (const std::string shell : {"Bash", "", "tcsh"}) {
    SCOPED_TRACE("unsupported \"" + shell + "\"");
    std::stringbuf out;
    Result<void> result;
    {
      CoutRedirect redirect(&out);
      result = write_completions({shell});
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "Unsupported shell: " + shell);
    EXPECT_EQ(result.error().exit_status(), 1);
    EXPECT_EQ(out.str(), "");
  }

  FailingBuffer full;
  Result<void> result;
  {
    CoutRedirect redirect(&full);
    result = write_completions({"bash"});
  }
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "failed to write completion file");
}

// ---------------------------------------------------------------------------------------
// bash: the completion function is called the way readline calls it.

TEST_F(ShellTest, BashCompletesThePathTyped) {
  if (!env::program_on_path("bash")) {
    GTEST_SKIP() << "bash is not installed (Debian package bash)";
  }
  const fs::path script = write_script(command_tree(), "bash", "kestl.bash");
  const process::ProcessResult syntax = run_shell({"bash", "-n", script.string()}, {cwd_});
  ASSERT_TRUE(syntax.ok()) << syntax.err;

  const process::ProcessResult registered =
      run_shell({"bash", "--norc", "--noprofile", "-c", "source \"$1\" && complete -p kestl",
                 "check", script.string()},
                {cwd_});
  EXPECT_EQ(registered.out, "complete -o nosort -F _kestl kestl\n") << registered.err;

  std::vector<Case> cases = grammar_cases();
  cases.push_back({"kestl list --export = ", k_files});  // --export= split at the '='
  cases.push_back({"kestl cat notes.txt ", {}});         // its only positional is given
  cases.push_back({"kestl doctor ", {}});
  expect_offers(complete_with_bash(script, lines(cases), {cwd_}), cases);
}

TEST_F(ShellTest, BashLoadsHelpTextsLiterally) {
  if (!env::program_on_path("bash")) {
    GTEST_SKIP() << "bash is not installed (Debian package bash)";
  }
  const fs::path script = write_script(tricky_tree(), "bash", "tricky.bash");
  expect_offers(complete_with_bash(script, lines(k_tricky_cases), {cwd_}), k_tricky_cases);
  EXPECT_FALSE(pwned());
}

// ---------------------------------------------------------------------------------------
// fish: `complete -C` prints what fish would offer, with descriptions.

TEST_F(ShellTest, FishCompletesThePathTyped) {
  if (!env::program_on_path("fish")) {
    GTEST_SKIP() << "fish is not installed (Debian package fish)";
  }
  const fs::path script = write_script(command_tree(), "fish", "kestl.fish");
  const process::ProcessResult syntax =
      run_shell({"fish", "--no-config", "-n", script.string()}, {cwd_});
  ASSERT_TRUE(syntax.ok()) << syntax.err;

  std::vector<Case> cases = grammar_cases();
  cases.push_back({"kestl doctor ", {}});
  const Offers offers = complete_with_fish(script, lines(cases), {cwd_});
  expect_offers(offers, cases);
  EXPECT_EQ(description_of(offers, "kestl pr", "profile"),
            "Manage profile variants and switch dotfiles between machines");
  EXPECT_EQ(description_of(offers, "kestl profile add work --", "--to"),
            "Destination (\"no-profile\" or profile name)");
}

TEST_F(ShellTest, FishShowsHelpTextsLiterally) {
  if (!env::program_on_path("fish")) {
    GTEST_SKIP() << "fish is not installed (Debian package fish)";
  }
  const fs::path script = write_script(tricky_tree(), "fish", "tricky.fish");
  const Offers offers = complete_with_fish(script, lines(k_tricky_cases), {cwd_});
  expect_offers(offers, k_tricky_cases);
  EXPECT_EQ(description_of(offers, "kestl ", "quote"), k_tricky);
  EXPECT_EQ(description_of(offers, "kestl quote --", "--weird"), std::string(k_tricky) + " flag");
  EXPECT_EQ(description_of(offers, "kestl quote --", "--out"), std::string(k_tricky) + " option");
  EXPECT_FALSE(pwned());
}

// ---------------------------------------------------------------------------------------
// zsh and elvish complete only in their line editors, so zsh's zpty module runs them in
// a pseudo-terminal.

// The description part of a zsh or elvish display string "--to     -- Destination ...".
std::string after_dashes(const std::string& display) {
  const std::size_t separator = display.find(" -- ");
  return separator == std::string::npos ? display : display.substr(separator + 4);
}

TEST_F(ShellTest, ZshCompletesThePathTypedAndKeepsConflictsApart) {
  if (!env::program_on_path("zsh")) {
    GTEST_SKIP() << "zsh is not installed (Debian package zsh)";
  }
  const fs::path script = write_script(command_tree(), "zsh", "functions/_kestl");
  const process::ProcessResult syntax = run_shell({"zsh", "-n", script.string()}, {cwd_});
  ASSERT_TRUE(syntax.ok()) << syntax.err;

  std::vector<Case> cases = grammar_cases();
  // Conflicting arguments are not offered, whichever side declared the conflict.
  cases.push_back({"kestl apply --check --", {"--verbose", "--quiet", "--force", "--help"}});
  cases.push_back({"kestl apply --dry-run --", {"--verbose", "--quiet", "--force", "--help"}});
  cases.push_back({"kestl list --tree --", k_list_options});
  cases.push_back({"kestl list --export=", k_files});
  // Replaces the case without conflicts from the shared table.
  std::erase_if(cases, [](const Case& c) { return c.line == "kestl list --source --"; });
  cases.push_back({"kestl list --source --", k_list_options});

  const Offers offers =
      complete_with_zsh(dir_.path() / "functions", lines(cases), dir_.path(), {cwd_});
  expect_offers(offers, cases);
  EXPECT_EQ(after_dashes(description_of(offers, "kestl pr", "profile")),
            "Manage profile variants and switch dotfiles between machines");
}

TEST_F(ShellTest, ZshShowsHelpTextsLiterally) {
  if (!env::program_on_path("zsh")) {
    GTEST_SKIP() << "zsh is not installed (Debian package zsh)";
  }
  write_script(tricky_tree(), "zsh", "functions/_kestl");
  const Offers offers =
      complete_with_zsh(dir_.path() / "functions", lines(k_tricky_cases), dir_.path(), {cwd_});
  expect_offers(offers, k_tricky_cases);
  EXPECT_EQ(after_dashes(description_of(offers, "kestl ", "quote")), k_tricky);
  EXPECT_EQ(after_dashes(description_of(offers, "kestl quote --", "--weird")),
            std::string(k_tricky) + " flag");
  EXPECT_EQ(after_dashes(description_of(offers, "kestl quote --", "--out")),
            std::string(k_tricky) + " option");
  EXPECT_FALSE(pwned());
}

// elvish: -compileonly cannot see the editor's `edit:` module, so the compile check
// gets a stand-in for it. The real check evaluates the script in an interactive elvish
// and calls the registered completer on each line; the editor itself would then keep
// the candidates that start with the word at the cursor, and so does the check.

constexpr std::string_view k_elvish_edit_stub =
    "var edit: = (ns [&completion:=(ns [&arg-completer=[&]]) "
    "&complex-candidate~={|@a &display=''| } &complete-filename~={|@a| }])\n";

constexpr std::string_view k_elvish_session = R"(
use str
eval (slurp < $E:KESTL_TEST_SCRIPT)
for line [(from-lines < $E:KESTL_TEST_LINES)] {
  echo '### '$line >> $E:KESTL_TEST_OUT
  var words = [(str:split ' ' $line)]
  var seed = $words[-1]
  $edit:completion:arg-completer[kestl] $@words | each {|c|
    var stem = (if (eq (kind-of $c) string) { put $c } else { put $c[stem] })
    var display = (if (eq (kind-of $c) string) { put $c } else { put $c[display] })
    if (str:has-prefix $stem $seed) {
      echo $stem"\t"$display >> $E:KESTL_TEST_OUT
    }
  }
}
)";

Offers complete_with_elvish(const fs::path& script, const std::vector<std::string>& lines,
                            const fs::path& work, const fs::path& cwd) {
  write_file(work / "session.elv", k_elvish_session);
  std::string all;
  for (const std::string& line : lines) {
    all += line + "\n";
  }
  write_file(work / "lines", all);
  // The editor's history daemon keeps its files under this HOME.
  const fs::path home = work / "elvish-home";
  fs::create_directories(home);
  const process::ProcessResult r =
      run_shell({"zsh", "-f", "-c", std::string(k_pty_driver), "driver", "elvish -norc",
                 // A script that fails to load must not leave elvish waiting at its prompt.
                 "try { eval (slurp < " + (work / "session.elv").string() + ") } finally { exit }"},
                {cwd},
                {{"HOME", home.string()},
                 {"XDG_RUNTIME_DIR", home.string()},
                 {"XDG_STATE_HOME", home.string()},
                 {"KESTL_TEST_SCRIPT", script.string()},
                 {"KESTL_TEST_OUT", (work / "elvish.out").string()},
                 {"KESTL_TEST_LINES", (work / "lines").string()}});
  EXPECT_TRUE(r.ok()) << r.describe() << "\n" << r.out << r.err;
  Offers offers = parse_records(read_file(work / "elvish.out"));
  EXPECT_EQ(offers.size(), std::set<std::string>(lines.begin(), lines.end()).size())
      << "terminal:\n"
      << r.out;
  return offers;
}

void check_elvish_compiles(const fs::path& script, const fs::path& cwd) {
  const fs::path stubbed = script.string() + ".stubbed";
  write_file(stubbed, std::string(k_elvish_edit_stub) + read_file(script));
  const process::ProcessResult r = run_shell({"elvish", "-compileonly", stubbed.string()}, {cwd});
  EXPECT_TRUE(r.ok()) << r.out << r.err;
}

TEST_F(ShellTest, ElvishCompletesThePathTyped) {
  if (!env::program_on_path("elvish")) {
    GTEST_SKIP() << "elvish is not installed (Debian package elvish)";
  }
  const fs::path script = write_script(command_tree(), "elvish", "kestl.elv");
  check_elvish_compiles(script, cwd_);
  if (!env::program_on_path("zsh")) {
    GTEST_SKIP() << "elvish completes only interactively; the pseudo-terminal needs zsh";
  }
  const Offers offers = complete_with_elvish(script, lines(grammar_cases()), dir_.path(), {cwd_});
  expect_offers(offers, grammar_cases());
  EXPECT_EQ(after_dashes(description_of(offers, "kestl profile add work --", "--to")),
            "Destination (\"no-profile\" or profile name)");
}

TEST_F(ShellTest, ElvishShowsHelpTextsLiterally) {
  if (!env::program_on_path("elvish") || !env::program_on_path("zsh")) {
    GTEST_SKIP() << "needs elvish and zsh (Debian packages elvish, zsh)";
  }
  const fs::path script = write_script(tricky_tree(), "elvish", "tricky.elv");
  check_elvish_compiles(script, cwd_);
  const Offers offers = complete_with_elvish(script, lines(k_tricky_cases), dir_.path(), {cwd_});
  expect_offers(offers, k_tricky_cases);
  EXPECT_EQ(after_dashes(description_of(offers, "kestl ", "quote")), k_tricky);
  EXPECT_EQ(after_dashes(description_of(offers, "kestl quote --", "--out")),
            std::string(k_tricky) + " option");
  EXPECT_FALSE(pwned());
}

// ---------------------------------------------------------------------------------------
// PowerShell cannot run here: its script is checked by its key lines and by the balance
// of its brackets outside strings and comments.

// Whether (), {} and [] pair up outside '…' ('' inside), "…" (`x inside) and # comments.
bool powershell_brackets_balance(std::string_view script) {
  std::string open;
  for (std::size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    if (c == '\'') {
      for (++i; i < script.size(); ++i) {
        if (script[i] == '\'') {
          if (i + 1 < script.size() && script[i + 1] == '\'') {
            ++i;
          } else {
            break;
          }
        }
      }
    } else if (c == '"') {
      for (++i; i < script.size() && script[i] != '"'; ++i) {
        if (script[i] == '`') {
          ++i;
        }
      }
    } else if (c == '#') {
      i = std::min(script.find('\n', i), script.size());
    } else if (c == '(' || c == '{' || c == '[') {
      open += c;
    } else if (c == ')' || c == '}' || c == ']') {
      const char want = c == ')' ? '(' : c == '}' ? '{' : '[';
      if (open.empty() || open.back() != want) {
        return false;
      }
      open.pop_back();
    }
  }
  return open.empty();
}

// The text of the switch arm for `key` ("'kestl;profile;add' {" up to the next arm).
std::string powershell_arm(const std::string& script, const std::string& key) {
  const std::size_t start = script.find("        " + key + " {\n");
  if (start == std::string::npos) {
    return "<no arm " + key + ">";
  }
  const std::size_t end = script.find("\n        }\n", start);
  return script.substr(start, end - start);
}

TEST(PowerShellCompletion, RegistersAPathKeyedCompleter) {
  const std::string script = completion_script(command_tree(), "powershell").value_or("");
  EXPECT_TRUE(powershell_brackets_balance(script));
  for (const std::string_view fragment : {
           "Register-ArgumentCompleter -Native -CommandName 'kestl' -ScriptBlock {",
           "    param($wordToComplete, $commandAst, $cursorPosition)",
           "        'kestl;profile' = @('create', 'add', 'mv', 'del', 'rename', 'list', 'set', "
           "'unset', 'current', 'migrate', 'help')",
           "        'kestl;exclude' = @('add', 'rm', 'list', 'help')",
           "        'kestl;add' = @('-p', '--profile')",
           "        'kestl;profile;add' = @('-f', '--files')",
           "    $candidates = switch -CaseSensitive -Exact ($command) {",
           "                New-kestlCandidate 'profile' ParameterValue 'Manage profile variants "
           "and switch dotfiles between machines'",
       }) {
    EXPECT_NE(script.find(fragment), std::string::npos) << fragment;
  }

  const struct {
    std::string key;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } arms[] = {
      {"'kestl;profile;add'", {"'--files'", "'-f'", "'--to'", "'--help'"}, {"'--nolink'", "'-p'"}},
      {"'kestl;add'", {"'--dry-run'", "'--profile'", "'-p'"}, {"'--files'", "'--to'"}},
      {"'kestl;completions'", {"'bash'", "'zsh'", "'powershell'"}, {"'--version'"}},
      {"'kestl'", {"'--version'", "'init'", "'profile'", "'help'"}, {"'create'"}},
  };
  for (const auto& arm : arms) {
    SCOPED_TRACE(arm.key);
    const std::string text = powershell_arm(script, arm.key);
    for (const std::string& word : arm.present) {
      EXPECT_NE(text.find(word), std::string::npos) << word << " in\n" << text;
    }
    for (const std::string& word : arm.absent) {
      EXPECT_EQ(text.find(word), std::string::npos) << word << " in\n" << text;
    }
  }
}

TEST(PowerShellCompletion, QuotesHelpTextsSingly) {
  const std::string script = completion_script(tricky_tree(), "powershell").value_or("");
  EXPECT_TRUE(powershell_brackets_balance(script));
  // ' and the typographic single quotes, which PowerShell also accepts, are doubled.
  const std::string quoted =
      "'Say \"hi\" & it''s (really) *all* $HOME [x] a:b back\\slash \\\\ `touch pwned` "
      "$(touch pwned) \xE2\x80\x98\xE2\x80\x98"
      "curly\xE2\x80\x99\xE2\x80\x99 100% {braces} ;|<>";
  EXPECT_NE(script.find("New-kestlCandidate 'quote' ParameterValue " + quoted + "'"),
            std::string::npos);
  EXPECT_NE(script.find("New-kestlCandidate '--weird' ParameterName " + quoted + " flag'"),
            std::string::npos);
}

}  // namespace
}  // namespace kestl::cli
