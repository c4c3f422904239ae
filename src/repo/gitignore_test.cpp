#include "repo/gitignore.hpp"

#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "util/process.hpp"
#include "util/text.hpp"

namespace kestl::repo {
namespace {

namespace stdfs = std::filesystem;
using test::TempDir;
using test::write_file;

struct Entry {
  std::string path;
  bool is_dir = false;
};

// Shows control and non-ASCII bytes of a path or pattern readably in failure messages.
std::string printable(std::string_view bytes) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f) {
      out += "\\x";
      out += hex[byte >> 4];
      out += hex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

// Git's decision for a path, using our matcher for each level: the first directory above it
// (from the top) whose last matching pattern ignores it decides, else the path's own match.
IgnoreMatch git_rule(const GitignoreMatcher& matcher, const Entry& entry) {
  for (std::size_t slash = entry.path.find('/'); slash != std::string::npos;
       slash = entry.path.find('/', slash + 1)) {
    const IgnoreMatch above = matcher.match(std::string_view(entry.path).substr(0, slash), true);
    if (above.verdict == Verdict::ignored) {
      return above;
    }
  }
  return matcher.match(entry.path, entry.is_dir);
}

// Whether a "!" pattern matches the path or a directory between it and an ignored directory
// above it: git keeps such a path ignored, our nearest-level rule re-includes it.
bool is_reinclude_below_ignored_dir(const GitignoreMatcher& matcher, const Entry& entry) {
  bool below_ignored = false;
  for (std::size_t end = entry.path.find('/');; end = entry.path.find('/', end + 1)) {
    const bool is_path = end == std::string::npos;
    const Verdict verdict =
        matcher.match(std::string_view(entry.path).substr(0, end), is_path ? entry.is_dir : true)
            .verdict;
    if (below_ignored && verdict == Verdict::included) {
      return true;
    }
    below_ignored = below_ignored || verdict == Verdict::ignored;
    if (is_path) {
      return false;
    }
  }
}

// `git check-ignore --no-index` in a scratch repository with a private, empty configuration,
// the patterns in .git/info/exclude and the paths laid out as real files and directories.
class GitOracle {
 public:
  GitOracle() : repo_(dir_.path() / "repo"), home_(dir_.path() / "home") {
    write_file(home_ / "gitconfig", "");
    const process::ProcessResult init = git({"init", "-q", repo_.string()});
    EXPECT_TRUE(init.ok()) << init.err;
  }

  std::vector<IgnoreMatch> check(std::string_view patterns, const std::vector<Entry>& entries) {
    lay_out(entries);
    write_file(repo_ / ".git/info/exclude", patterns);
    std::string input;
    for (const Entry& entry : entries) {
      // A leading ":" would start pathspec magic; "./" keeps the path literal.
      input += (entry.path.starts_with(':') ? "./" : "") + entry.path;
      input += '\0';
    }
    const process::ProcessResult result =
        git({"check-ignore", "--no-index", "--stdin", "-z", "-v", "-n"}, input);
    EXPECT_TRUE(result.exit_code == 0 || result.exit_code == 1) << result.err;
    // Four fields per path: source, line number, pattern, path.
    const std::vector<std::string> fields = text::split(result.out, '\0');
    std::vector<IgnoreMatch> matches;
    for (std::size_t i = 0; i + 4 <= fields.size(); i += 4) {
      if (fields[i + 1].empty()) {
        matches.push_back({});
      } else {
        const Verdict verdict =
            fields[i + 2].starts_with('!') ? Verdict::included : Verdict::ignored;
        matches.push_back({verdict, std::stoul(fields[i + 1])});
      }
    }
    EXPECT_EQ(matches.size(), entries.size()) << printable(result.out);
    return matches;
  }

 private:
  process::ProcessResult git(std::vector<std::string> args, std::string input = {}) {
    args.insert(args.begin(), "git");
    const process::Invocation call{
        .argv = std::move(args),
        .cwd = dir_.path(),
        .input = input.empty() ? process::Stdio::null : process::Stdio::capture,
        .stdin_text = std::move(input),
        .env = {{"GIT_CONFIG_GLOBAL", (home_ / "gitconfig").string()},
                {"GIT_CONFIG_NOSYSTEM", "1"},
                {"HOME", home_.string()},
                {"XDG_CONFIG_HOME", (home_ / ".config").string()},
                {"GIT_DIR", (repo_ / ".git").string()},
                {"GIT_WORK_TREE", repo_.string()}},
    };
    Result<process::ProcessResult> result = process::run(call);
    EXPECT_TRUE(result.has_value()) << "git did not start";
    return result ? *result : process::ProcessResult{};
  }

  void lay_out(const std::vector<Entry>& entries) {
    std::error_code ec;
    for (const stdfs::directory_entry& child : stdfs::directory_iterator(repo_, ec)) {
      if (child.path().filename() != ".git") {
        stdfs::remove_all(child.path(), ec);
      }
    }
    for (const Entry& entry : entries) {
      if (entry.is_dir) {
        stdfs::create_directories(repo_ / entry.path, ec);
      } else {
        write_file(repo_ / entry.path, "");
      }
    }
  }

  TempDir dir_;
  stdfs::path repo_;
  stdfs::path home_;
};

// Makes every path that lies above another one a directory and drops repeated paths.
std::vector<Entry> consistent(std::vector<Entry> entries) {
  std::set<std::string> dirs;
  std::set<std::string> seen;
  for (const Entry& entry : entries) {
    for (std::size_t slash = entry.path.find('/'); slash != std::string::npos;
         slash = entry.path.find('/', slash + 1)) {
      dirs.insert(entry.path.substr(0, slash));
    }
  }
  std::vector<Entry> out;
  for (Entry& entry : entries) {
    if (!entry.path.empty() && seen.insert(entry.path).second) {
      entry.is_dir = entry.is_dir || dirs.contains(entry.path);
      out.push_back(std::move(entry));
    }
  }
  return out;
}

struct GeneratedCase {
  std::string patterns;
  std::vector<Entry> entries;
};

// Random pattern files and paths likely to match them, from a fixed seed. Raw engine output is
// used (not the distributions) so every standard library yields the same cases.
class CaseGenerator {
 public:
  explicit CaseGenerator(std::uint32_t seed) : rng_(seed) {}

  GeneratedCase next() {
    GeneratedCase c;
    std::vector<std::string> samples;
    bool dir_only = false;
    std::vector<std::string> lines{pattern(samples, dir_only)};
    for (std::size_t extra = chance(40) ? 1 + below(2) : 0; extra > 0; --extra) {
      std::vector<std::string> other_samples;
      bool other_dir_only = false;
      const std::string other = pattern(other_samples, other_dir_only);
      lines.insert(chance(50) ? lines.begin() : lines.end(), other);
      samples.push_back(other_samples.front());
    }
    if (chance(10)) {
      lines.insert(lines.begin() + static_cast<long>(below(lines.size() + 1)),
                   chance(50) ? "# comment" : "");
    }
    for (const std::string& line : lines) {
      c.patterns += line + (chance(10) ? "\r\n" : "\n");
    }
    for (const std::string& sample : samples) {
      c.entries.push_back({sample, dir_only && chance(70)});
      if (chance(30)) {
        c.entries.push_back({sample + "/" + name(), false});
      }
    }
    std::string near = samples.front();
    if (chance(50)) {
      near.pop_back();
    } else {
      near += name().substr(0, 1);
    }
    c.entries.push_back({near, chance(30)});
    for (int i = 0; i < 2; ++i) {
      c.entries.push_back({random_path(), chance(30)});
    }
    for (Entry& entry : c.entries) {
      entry.path = clean(entry.path);
    }
    c.entries = consistent(std::move(c.entries));
    return c;
  }

 private:
  using Component = std::pair<std::string, std::vector<std::string>>;  // glob, three samples

  std::size_t below(std::size_t n) { return rng_() % n; }
  bool chance(unsigned percent) { return rng_() % 100 < percent; }

  std::string name() {
    static const std::vector<std::string> names = {
        "a",     "b",        "ab",   "abc",  "foo", "x.log", "keep.log", ".cache", "deep",
        "build", "c.tmp",    "Doc",  "*",    "?",   "[x]",   "#h",       "!b",     " sp",
        "sp ",   "\xC3\xA9", "\xFF", "a\\b", "-",   "]",     "a b",      "A1",     ":c"};
    return names[below(names.size())];
  }

  std::string random_path() {
    std::string path = name();
    for (std::size_t n = below(3); n > 0; --n) {
      path += "/" + name();
    }
    return path;
  }

  // Drops empty components and renames the ones a scratch repository cannot hold as a path.
  static std::string clean(std::string_view path) {
    std::string out;
    for (const std::string& part : text::split(path, '/')) {
      if (part.empty()) {
        continue;
      }
      out += out.empty() ? "" : "/";
      out += (part == "." || part == ".." || part == ".git") ? "z" : part;
    }
    return out;
  }

  std::string escape(std::string_view piece) {
    std::string out;
    for (const char c : piece) {
      const bool special = c == '*' || c == '?' || c == '[' || c == '\\' || c == ']';
      if ((special && chance(85)) || (c == ' ' && chance(50))) {
        out += '\\';
      }
      out += c;
    }
    return out;
  }

  // One glob atom and three texts it is meant to match.
  Component atom() {
    struct Form {
      const char* glob;
      const char* sample;
    };
    static const std::vector<Form> forms = {
        {"[abc]", "b"},       {"[!abc]", "x"},       {"[^abc]", "d"},
        {"[a-c]", "c"},       {"[a-]", "-"},         {"[]a]", "]"},
        {"[!]]", "a"},        {"[[:alpha:]]", "Q"},  {"[[:digit:]]", "5"},
        {"[[:space:]]", " "}, {"[[:punct:]]", "!"},  {"[[:upper:][:digit:]]", "7"},
        {"[\\]]", "]"},       {"[a\\-z]", "-"},      {"[[:x]", ":"},
        {"[[:foo:]]", "f"},   {"[ab", "a"},          {"[z-a]", "m"},
        {"\\a", "a"},         {"[[:alnum:]_]", "_"}, {"[!a-z]", "Z"},
        {"[[:lower:]]", "q"}, {"[[:xdigit:]]", "e"}, {"[[:print:]]", "\xC3"},
    };
    std::vector<std::string> texts(3);
    switch (below(6)) {
      case 0:
      case 1: {
        const std::string piece = name();
        texts.assign(3, piece);
        return {escape(piece), texts};
      }
      case 2:
        for (std::string& text : texts) {
          text = chance(70) ? name() : "";
        }
        return {chance(20) ? "**" : "*", texts};
      case 3:
        for (std::string& text : texts) {
          static constexpr std::string_view chars = "ab.-x";
          text = std::string(1, chars[below(chars.size())]);
        }
        return {"?", texts};
      default: {
        const Form& form = forms[below(forms.size())];
        texts.assign(3, form.sample);
        return {form.glob, texts};
      }
    }
  }

  // A whole "**" component and up to two directories for each of its three samples.
  Component starstar() {
    std::vector<std::string> texts(3);
    for (std::string& text : texts) {
      for (std::size_t n = below(3); n > 0; --n) {
        text += (text.empty() ? "" : "/") + name();
      }
    }
    return {"**", texts};
  }

  // One pattern line with samples that should match it: "**" components, anchors, negation,
  // a trailing "/", trailing spaces and escaped leading "!" and "#" all come up.
  std::string pattern(std::vector<std::string>& samples, bool& dir_only) {
    std::vector<Component> components;
    for (std::size_t count = 1 + below(3); count > 0; --count) {
      Component component{"", std::vector<std::string>(3)};
      for (std::size_t atoms = 1 + below(2); atoms > 0; --atoms) {
        const auto [glob, texts] = atom();
        component.first += glob;
        for (std::size_t s = 0; s < texts.size(); ++s) {
          component.second[s] += texts[s];
        }
      }
      components.push_back(std::move(component));
    }
    if (chance(15)) {
      components.insert(components.begin(), starstar());
    }
    if (components.size() > 1 && chance(20)) {
      components.insert(components.begin() + 1, starstar());
    }
    if (chance(10)) {
      components.push_back(starstar());
      for (std::string& text : components.back().second) {
        text += (text.empty() ? "" : "/") + name();
      }
    }
    std::string line;
    for (const Component& component : components) {
      line += (line.empty() ? "" : "/") + component.first;
    }
    const bool anchored = chance(30);
    if (anchored) {
      line.insert(0, "/");
    }
    if (line.starts_with('!') || line.starts_with('#')) {
      line.insert(0, "\\");
    }
    dir_only = chance(25);
    if (dir_only) {
      line += "/";
    }
    if (chance(15)) {
      line.insert(0, "!");
    }
    if (chance(10)) {
      line += chance(50) ? "  " : "\\ ";
    }
    const bool basename = components.size() == 1 && !anchored;
    for (std::size_t s = 0; s < 3; ++s) {
      std::string sample = basename && chance(50) ? random_path() : "";
      for (const Component& component : components) {
        if (!component.second[s].empty()) {
          sample += (sample.empty() ? "" : "/") + component.second[s];
        }
      }
      samples.push_back(sample.empty() ? name() : sample);
    }
    return line;
  }

  std::mt19937 rng_;
};

TEST(GitignoreMatcher, AgreesWithGitOnGeneratedPatterns) {
  GitOracle git;
  CaseGenerator generator(20240607);
  std::size_t compared = 0;
  std::size_t matched = 0;
  std::size_t left_out = 0;
  for (int i = 0; i < 300; ++i) {
    const GeneratedCase c = generator.next();
    const GitignoreMatcher matcher = GitignoreMatcher::from_text(c.patterns);
    const std::vector<IgnoreMatch> expected = git.check(c.patterns, c.entries);
    for (std::size_t e = 0; e < c.entries.size() && e < expected.size(); ++e) {
      const Entry& entry = c.entries[e];
      SCOPED_TRACE("patterns:\n" + printable(c.patterns) + "path: " + printable(entry.path) +
                   (entry.is_dir ? " (directory)" : ""));
      if (is_reinclude_below_ignored_dir(matcher, entry)) {
        ++left_out;
        continue;
      }
      ++compared;
      matched += expected[e].verdict == Verdict::unmatched ? 0 : 1;
      EXPECT_EQ(git_rule(matcher, entry), expected[e]);
      EXPECT_EQ(matcher.is_ignored(entry.path, entry.is_dir),
                expected[e].verdict == Verdict::ignored);
    }
  }
  // The generator must keep producing both outcomes, or the comparison proves little.
  EXPECT_GT(compared, 1500u);
  EXPECT_GT(matched, compared / 4);
  EXPECT_LT(matched, compared * 3 / 4);
  EXPECT_LT(left_out, compared / 20);
}

struct TrickyCase {
  std::string patterns;
  Entry entry;
  bool ignored;
};

// Each case holds for git's rule and ours alike: nothing here is re-included below an ignored
// directory.
const std::vector<TrickyCase>& tricky_cases() {
  static const std::vector<TrickyCase> cases = {
      {"*.log\n", {"common/app.log"}, true},
      {"common/.cache/\n", {"common/.cache", true}, true},
      {"common/.cache/\n", {"common/.cache/x"}, true},
      {"common/.cache/\n", {"common/.cache"}, false},
      {"common/.cache/\n", {"profiles/work/.cache/x"}, false},
      {"/top.txt\n", {"top.txt"}, true},
      {"/top.txt\n", {"a/top.txt"}, false},
      {"**/deep/*.tmp\n", {"a/deep/b.tmp"}, true},
      {"**/deep/*.tmp\n", {"deep/c.tmp"}, true},
      {"**/deep/*.tmp\n", {"deep/x/c.tmp"}, false},
      {"a/**/b\n", {"a/b"}, true},
      {"a/**/b\n", {"a/x/y/b"}, true},
      {"a/**/b\n", {"xa/b"}, false},
      {"a/**\n", {"a", true}, false},
      {"a/**\n", {"a/x/y"}, true},
      {"**\n", {"any/thing"}, true},
      {"**/\n", {"file"}, false},
      {"**/\n", {"dir/file"}, true},
      // After a literal prefix "**" counts as a whole component, as in git.
      {"foo**/bar\n", {"foo/x/bar"}, true},
      {"foo**/bar\n", {"fooX/bar"}, true},
      {"x/a**b\n", {"x/a/y/b"}, false},
      {"x/**b\n", {"x/a/yb"}, false},
      {"**foo\n", {"a/xfoo"}, true},
      {"\\#hash\n", {"#hash"}, true},
      {"#hash\n", {"#hash"}, false},
      {"\\!bang\n", {"!bang"}, true},
      {"foo   \n", {"foo"}, true},
      {"foo\\ \n", {"foo "}, true},
      {"foo\\ \n", {"foo"}, false},
      {"foo\\\n", {"foo\\"}, false},
      {" lead\n", {" lead"}, true},
      {"[abc\n", {"[abc"}, false},
      {"[[:foo:]]x\n", {"fx"}, false},
      {"*.[oa]\n", {"lib/x.o"}, true},
      {"[!a]b\n", {"bb"}, true},
      {"[^a]b\n", {"ab"}, false},
      {"[]]\n", {"]"}, true},
      {"[!]]\n", {"]"}, false},
      {"[a-]\n", {"-"}, true},
      {"[[:upper:]]*\n", {"Makefile"}, true},
      {"[[:digit:]]\n", {"\xD9\xA3"}, false},
      {"x/a?c\n", {"x/a/c"}, false},
      {"x/a*c\n", {"x/ab/c"}, false},
      {"doc/*.txt\n", {"doc/a/b.txt"}, false},
      {"*/x\n", {"a/x"}, true},
      {"*/x\n", {"a/b/x"}, false},
      {"foo/\n", {"a/foo", true}, true},
      {"foo/\n", {"a/foo"}, false},
      {"a/b/\n", {"x/a/b", true}, false},
      {"a\\*b\n", {"a*b"}, true},
      {"a\\*b\n", {"axb"}, false},
      {"!keep.log\n", {"keep.log"}, false},
      {"*.log\n!keep.log\n", {"keep.log"}, false},
      {"!keep.log\n*.log\n", {"keep.log"}, true},
      {"\xEF\xBB\xBF*.bak\r\n", {"x.bak"}, true},
      {"a\r\nb\r\n", {"b"}, true},
      {"a\r\n", {"a\r"}, false},
      {"a\rb\n", {"a\rb"}, true},
      {"/\n!\n", {"x"}, false},
  };
  return cases;
}

// Patterns that make a matcher try every placement of their stars in a name that nearly
// matches, unless a star that fails at every position ends the whole match. `n` is the length
// of the names' runs of letters and directories, and the depth of the "**/" chain.
std::vector<TrickyCase> backtracking_cases(std::size_t n) {
  const std::string letters(n, 'a');
  std::string dirs = "a";
  std::string chain = "**/";
  for (std::size_t i = 1; i < n; ++i) {
    dirs += "/a";
    chain += "**/";
  }
  return {
      {"a*a*a*a*a*a*a*a*a*a*c*\n", {letters + "b"}, false},
      {"a*a*a*a*a*a*a*a*a*a*c*\n", {letters + "c"}, true},
      {"**/**/**/**/a*a*a*a*a*a*c*\n", {letters + "b"}, false},
      {"**/**/**/**/a*a*a*a*a*a*c*\n", {dirs + "/" + letters + "b"}, false},
      {"**/**/**/**/a*a*a*a*a*a*c*\n", {dirs + "/" + letters + "c"}, true},
      {"x/a*a*a*a*a*a*a*a*a*a*/y\n", {"x/" + letters + "y"}, false},
      {"x/a*a*a*a*a*a*a*a*a*a*/y\n", {"x/" + letters + "/zy"}, false},
      {"x/a*a*a*a*a*a*a*a*a*a*/y\n", {"x/" + letters + "/y"}, true},
      {"x/a*a*a*a*a*a*a*a*a*a*\n", {"x/" + letters + "/y"}, true},
      {chain + "q\n", {dirs + "/xq"}, false},
      {chain + "q\n", {dirs + "/q"}, true},
  };
}

void expect_decides(const std::vector<TrickyCase>& cases) {
  for (const TrickyCase& c : cases) {
    SCOPED_TRACE(printable(c.patterns) + " vs " + printable(c.entry.path));
    const GitignoreMatcher matcher = GitignoreMatcher::from_text(c.patterns);
    EXPECT_EQ(matcher.is_ignored(c.entry.path, c.entry.is_dir), c.ignored);
  }
}

void expect_git_decides(const std::vector<TrickyCase>& cases) {
  GitOracle git;
  for (const TrickyCase& c : cases) {
    SCOPED_TRACE(printable(c.patterns) + " vs " + printable(c.entry.path));
    const std::vector<IgnoreMatch> decided = git.check(c.patterns, consistent({c.entry}));
    ASSERT_EQ(decided.size(), 1u);
    EXPECT_EQ(decided.front().verdict == Verdict::ignored, c.ignored);
  }
}

TEST(GitignoreMatcher, DecidesTrickyCases) {
  expect_decides(tricky_cases());
}

TEST(GitignoreMatcher, TrickyCasesAreWhatGitDecides) {
  expect_git_decides(tricky_cases());
}

// Trying every placement of the stars in names this long would outlast the test's timeout
// many times over, so a matcher that does so fails here.
TEST(GitignoreMatcher, DecidesBacktrackingCasesOnLongNames) {
  expect_decides(backtracking_cases(200));
}

// Git's own matcher backtracks through most of these without end when the names are long, so
// it is asked about short ones.
TEST(GitignoreMatcher, BacktrackingCasesAreWhatGitDecides) {
  expect_git_decides(backtracking_cases(10));
}

// Each [:name:] class against every ASCII byte a file name can hold, and one byte above 127.
TEST(GitignoreMatcher, NamedClassesHoldTheBytesGitsDo) {
  GitOracle git;
  std::vector<Entry> entries;
  for (int byte = 1; byte < 0x80; ++byte) {
    if (byte != '/') {
      entries.push_back({"x" + std::string(1, static_cast<char>(byte))});
    }
  }
  entries.push_back({"x\xC3"});
  for (const char* name : {"alnum", "alpha", "blank", "cntrl", "digit", "graph", "lower", "print",
                           "punct", "space", "upper", "xdigit"}) {
    const std::string pattern = "x[[:" + std::string(name) + ":]]\n";
    const GitignoreMatcher matcher = GitignoreMatcher::from_text(pattern);
    const std::vector<IgnoreMatch> expected = git.check(pattern, entries);
    ASSERT_EQ(expected.size(), entries.size());
    for (std::size_t e = 0; e < entries.size(); ++e) {
      SCOPED_TRACE(name + (": " + printable(entries[e].path)));
      EXPECT_EQ(matcher.match(entries[e].path, false), expected[e]);
    }
  }
}

TEST(GitignoreMatcher, NearestLevelWithAMatchDecides) {
  struct Case {
    std::string patterns;
    std::string path;
    bool ignored;
  };
  const Case cases[] = {
      // git keeps these ignored because a directory above them is.
      {"common/.cache/\n!common/.cache/keep\n", "common/.cache/keep", false},
      {"build/\n!keep\n", "build/x/keep", false},
      {"a/\n!a/b/\n", "a/b/c", false},
      {"*\n!*.txt\n", "dir/notes.txt", false},
      // No nearer level matches, so the ignored directory still decides.
      {"common/.cache/\n!common/.cache/keep\n", "common/.cache/other", true},
      {"common/.cache/\n!common/.cache/keep\n", "common/.cache/sub/keep", true},
      {"a/\n!a/b/\n", "a/c", true},
      // A nearer ignoring level wins over a re-included directory above it.
      {"!a/\na/b\n", "a/b/c", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.patterns + " vs " + c.path);
    const GitignoreMatcher matcher = GitignoreMatcher::from_text(c.patterns);
    EXPECT_EQ(matcher.is_ignored(c.path, false), c.ignored);
  }
}

TEST(GitignoreMatcher, CountsEveryLineAndKeepsOnlyRealPatterns) {
  const GitignoreMatcher matcher = GitignoreMatcher::from_text(
      "\xEF\xBB\xBF# comment\r\n\r\n   \r\n*.log\r\n[oops\r\n!\r\n/\r\n\\#x\n!a/\nlast");
  EXPECT_EQ(matcher.size(), 4u);
  EXPECT_TRUE(matcher.has_negations());
  EXPECT_EQ(matcher.match("x.log", false), (IgnoreMatch{Verdict::ignored, 4}));
  EXPECT_EQ(matcher.match("#x", false), (IgnoreMatch{Verdict::ignored, 8}));
  EXPECT_EQ(matcher.match("a", true), (IgnoreMatch{Verdict::included, 9}));
  EXPECT_EQ(matcher.match("d/last", false), (IgnoreMatch{Verdict::ignored, 10}));
  EXPECT_FALSE(GitignoreMatcher::from_text("a\n").has_negations());
}

}  // namespace
}  // namespace kestl::repo
