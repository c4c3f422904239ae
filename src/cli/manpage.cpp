#include "cli/manpage.hpp"

#include <vector>

#include "cli/help.hpp"
#include "util/text.hpp"

namespace kestl::cli {
namespace {

// Text as roff shows it literally: backslashes escaped, hyphens as minus signs (so that options
// can be searched for and copied), and a line that starts with "." or "'" kept from being read
// as a request.
std::string escaped(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (const char c : text) {
    if (line_start && (c == '.' || c == '\'')) {
      out += "\\&";
    }
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    line_start = c == '\n';
  }
  return out;
}

// A block of lines shown as they are (examples).
std::string verbatim(std::string_view text) {
  std::string body = escaped(text);
  if (!body.ends_with('\n')) {
    body += '\n';
  }
  return ".PP\n.nf\n" + body + ".fi\n";
}

std::string arguments(const CommandSpec& node) {
  std::string out;
  for (const ArgSpec& arg : node.args) {
    const std::string label =
        arg.kind == ArgKind::positional ? positional_label(arg) : option_label(arg);
    out += ".TP\n.B " + escaped(std::string(text::trim(label))) + "\n" + escaped(arg.help) + "\n";
  }
  return out;
}

// One section per command, depth first, the commands in the grammar's order.
void describe(const CommandSpec& node, const std::string& path, std::string& out) {
  for (const CommandSpec& sub : node.subcommands) {
    const std::string sub_path = path + " " + sub.name;
    out += ".SS \"" + escaped(sub_path) + "\"\n";
    out += escaped(sub.long_about.empty() ? sub.about : sub.long_about) + "\n";
    out += ".PP\n.B " + escaped(render_usage(sub, sub_path).substr(7)) + "\n";  // no "Usage: "
    out += arguments(sub);
    if (!sub.after_help.empty()) {
      out += verbatim(sub.after_help);
    }
    describe(sub, sub_path, out);
  }
}

}  // namespace

std::string render_man_page(const CommandSpec& root, std::string_view version,
                            std::string_view date) {
  std::string out = ".TH KESTL 1 \"" + escaped(date) + "\" \"kestl " + escaped(version) +
                    "\" \"User Commands\"\n";
  out += ".SH NAME\nkestl \\- " + escaped(root.about) + "\n";
  out += ".SH SYNOPSIS\n.B kestl\n.I COMMAND\n[\\fIOPTIONS\\fR] [\\fIARGUMENTS\\fR]\n";
  out += ".SH DESCRIPTION\n" + escaped(root.long_about.empty() ? root.about : root.long_about) +
         "\n.PP\nEvery command accepts \\fB\\-h\\fR, \\fB\\-\\-help\\fR.\n";
  if (!root.after_help.empty()) {
    out += verbatim(root.after_help);
  }
  out += ".SH COMMANDS\n";
  describe(root, "kestl", out);
  out +=
      ".SH EXIT STATUS\n.TP\n.B 0\nSuccess; warnings never change it.\n.TP\n.B 1\nA command "
      "error, reported on standard error.\n.TP\n.B 2\nA usage error.\n.TP\n.B 130\nAn "
      "interactive prompt cancelled.\n";
  out +=
      ".SH FILES\n.TP\n.I ~/.config/kestl/config.toml\nThe configuration "
      "(\\fI$XDG_CONFIG_HOME/kestl/config.toml\\fR when that variable is set).\n.TP\n"
      ".I ~/.dotfiles\nThe repository, unless the configuration names another.\n";
  out += ".SH SEE ALSO\n.BR git (1),\n.BR gpg (1)\n";
  return out;
}

}  // namespace kestl::cli
