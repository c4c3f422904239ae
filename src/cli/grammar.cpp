// The command-line parser: CLI11 driven by the grammar data. This is the only
// file that includes CLI11.
#include "cli/grammar.hpp"

#include <deque>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/help.hpp"
#include "util/text.hpp"

namespace kestl::cli {

std::optional<std::string> ParsedCommand::value(const std::string& id) const {
  auto it = values.find(id);
  if (it == values.end() || it->second.empty()) {
    return std::nullopt;
  }
  return it->second.front();
}

std::vector<std::string> ParsedCommand::all(const std::string& id) const {
  auto it = values.find(id);
  return it == values.end() ? std::vector<std::string>{} : it->second;
}

namespace {

constexpr int k_usage_status = 2;

// One CLI11 node and the grammar node it was built from.
struct Node {
  const CommandSpec* node_spec = nullptr;  // nullptr for a `help` sub-command
  std::string path;                        // "kestl profile add"
  std::vector<std::pair<const ArgSpec*, CLI::Option*>> options;
  std::vector<std::string>* help_topic = nullptr;  // the `help` sub-command's words
};

// Rejects an option-looking word as the value of a value-taking option, so that
// `-f --to x` is an error rather than files "--to" and "x".
std::string reject_option_as_value(const std::string& value) {
  if (value.size() > 1 && value[0] == '-') {
    return "a value is required but none was supplied (got '" + value + "')";
  }
  return {};
}

// Which commands the parser needs: only the named command's branch when the line
// starts with a known command word, none for a lone help or version request, and
// all of them otherwise (errors and `help` topics need the whole tree).
std::optional<std::string> needed_branch(int argc, const char* const* argv) {
  if (argc < 2) {
    return std::nullopt;
  }
  const std::string word = argv[1];
  if (argc == 2 && (word == "-h" || word == "--help" || word == "-V" || word == "--version")) {
    return std::string();
  }
  for (const auto& sub : command_tree().subcommands) {
    if (sub.name == word) {
      return word;
    }
  }
  return std::nullopt;
}

class Parser {
 public:
  // Building all of CLI11's tree costs more than the rest of a typical run, so only
  // the branch the command line needs is built.
  explicit Parser(const std::optional<std::string>& only)
      : app_(command_tree().about, command_tree().name) {
    build(app_, command_tree(), command_tree().name, only);
    app_.set_version_flag("-V,--version", std::string("kestl ") + program_version(),
                          "Print version");
  }

  std::variant<ParsedCommand, int> parse(int argc, const char* const* argv) {
    try {
      app_.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
      std::cout << help_of(deepest());
      return 0;
    } catch (const CLI::CallForAllHelp&) {
      std::cout << help_of(deepest());
      return 0;
    } catch (const CLI::CallForVersion&) {
      std::cout << version_text();
      return 0;
    } catch (const CLI::RequiredError& e) {
      const CLI::App* node = deepest();
      const bool needs_subcommand = node_of(node).node_spec != nullptr &&
                                    node_of(node).node_spec->has_help_subcommand() &&
                                    node->get_subcommands().empty();
      if (needs_subcommand && !node->remaining().empty()) {
        return unknown_subcommand(node, node->remaining().front());
      }
      if (needs_subcommand) {
        std::cerr << help_of(node);
        return k_usage_status;
      }
      return usage_error(node, e.what());
    } catch (const CLI::ParseError& e) {
      const CLI::App* node = deepest();
      return usage_error(node, e.what(), similar_word(node, first_extra(e)));
    }
    const CLI::App* node = deepest();
    const Node& info = node_of(node);
    if (info.help_topic != nullptr) {
      return show_help_topic(node->get_parent(), *info.help_topic);
    }
    return collect(node);
  }

 private:
  // Builds `node_spec` under `app`; `only` limits its sub-commands to the one named (none
  // when empty); below that level everything is built.
  void build(CLI::App& app, const CommandSpec& node_spec, const std::string& path,
             const std::optional<std::string>& only = std::nullopt) {
    Node& node = nodes_[&app];
    node.node_spec = &node_spec;
    node.path = path;
    app.set_help_flag("-h,--help", "Print help");
    std::map<std::string, CLI::Option*> by_id;
    for (const auto& arg : node_spec.args) {
      CLI::Option* option = add_argument(app, arg);
      node.options.emplace_back(&arg, option);
      by_id[arg.id()] = option;
    }
    for (const auto& arg : node_spec.args) {
      for (const auto& other : arg.conflicts) {
        by_id.at(arg.id())->excludes(by_id.at(other));
      }
    }
    for (const auto& sub : node_spec.subcommands) {
      if (only && sub.name != *only) {
        continue;
      }
      CLI::App* child = app.add_subcommand(sub.name, sub.about);
      build(*child, sub, path + " " + sub.name);
    }
    if (node_spec.has_help_subcommand()) {
      app.require_subcommand(1);
      if (!only) {
        add_help_subcommand(app, path);
      }
    }
  }

  void add_help_subcommand(CLI::App& app, const std::string& path) {
    CLI::App* help = app.add_subcommand("help", k_help_command_about);
    help->set_help_flag("-h,--help", "Print help");
    Node& help_node = nodes_[help];
    help_node.path = path + " help";
    help_node.help_topic = &many_.emplace_back();
    help->add_option("COMMAND", *help_node.help_topic, "Print help for the subcommand(s)")
        ->expected(0, CLI::detail::expected_max_vector_size);
  }

  CLI::Option* add_argument(CLI::App& app, const ArgSpec& arg) {
    std::string names;
    if (!arg.short_name.empty()) {
      names = "-" + arg.short_name + ",";
    }
    CLI::Option* option = nullptr;
    switch (arg.kind) {
      case ArgKind::positional:
        option = arg.multiple ? app.add_option(arg.value_name, many_.emplace_back(), arg.help)
                              : app.add_option(arg.value_name, one_.emplace_back(), arg.help);
        break;
      case ArgKind::option:
        if (arg.multiple) {
          option = app.add_option(names + "--" + arg.long_name, many_.emplace_back(), arg.help)
                       ->expected(1, CLI::detail::expected_max_vector_size)
                       ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        } else {
          option = app.add_option(names + "--" + arg.long_name, one_.emplace_back(), arg.help);
        }
        option->check(reject_option_as_value);
        break;
      case ArgKind::flag:
        option = app.add_flag("--" + arg.long_name, arg.help);
        break;
    }
    if (arg.required) {
      option->required();
    }
    return option;
  }

  const Node& node_of(const CLI::App* app) const { return nodes_.at(app); }

  // The deepest node the command line selected, even after a failed parse.
  const CLI::App* deepest() const {
    const CLI::App* node = &app_;
    while (!node->get_subcommands().empty()) {
      node = node->get_subcommands().front();
    }
    return node;
  }

  std::string help_of(const CLI::App* app) const {
    const Node& node = node_of(app);
    if (node.node_spec == nullptr) {  // help of the `help` sub-command itself
      return std::string(k_help_command_about) + "\n\nUsage: " + node.path +
             " [COMMAND]...\n\nArguments:\n  [COMMAND]...  Print help for the subcommand(s)\n\n"
             "Options:\n  -h, --help  Print help\n";
    }
    return render_help(*node.node_spec, node.path, app == &app_);
  }

  int unknown_subcommand(const CLI::App* app, const std::string& word) const {
    return usage_error(app, "unrecognized subcommand '" + word + "'", similar_word(app, word));
  }

  // The first word an "argument(s) not expected" error names ("The following argument was not
  // expected: --dryrun"); empty for other errors.
  static std::string first_extra(const CLI::ParseError& error) {
    if (dynamic_cast<const CLI::ExtrasError*>(&error) == nullptr) {
      return {};
    }
    const std::string message = error.what();
    const std::size_t colon = message.find(": ");
    if (colon == std::string::npos) {
      return {};
    }
    const std::vector<std::string> words = text::split_whitespace(message.substr(colon + 2));
    return words.empty() ? std::string() : words.front();
  }

  // The tip line for a word `app` does not know, when a sub-command or option of it is close.
  std::optional<std::string> similar_word(const CLI::App* app, const std::string& word) const {
    const Node& node = node_of(app);
    if (node.node_spec == nullptr || word.empty()) {
      return std::nullopt;
    }
    std::vector<std::string> names;
    const bool option = word.starts_with("-");
    if (option) {
      names.emplace_back("--help");
      if (app == &app_) {
        names.emplace_back("--version");
      }
      for (const ArgSpec& arg : node.node_spec->args) {
        if (arg.kind != ArgKind::positional) {
          names.push_back("--" + arg.long_name);
        }
      }
    } else {
      for (const CommandSpec& sub : node.node_spec->subcommands) {
        names.push_back(sub.name);
      }
    }
    const std::optional<std::string> close = text::closest_match(word, names);
    if (!close) {
      return std::nullopt;
    }
    return text::similar_tip(option ? "option" : "command", *close);
  }

  int usage_error(const CLI::App* app, const std::string& message,
                  const std::optional<std::string>& tip = std::nullopt) const {
    const Node& node = node_of(app);
    std::cerr << "error: " << message << "\n\n";
    if (tip) {
      std::cerr << *tip << "\n\n";
    }
    if (node.node_spec != nullptr) {
      std::cerr << render_usage(*node.node_spec, node.path) << "\n\n";
    }
    std::cerr << "For more information, try '--help'.\n";
    return k_usage_status;
  }

  int show_help_topic(const CLI::App* parent, const std::vector<std::string>& topic) const {
    const CLI::App* node = parent;
    for (const auto& word : topic) {
      const CLI::App* child = nullptr;
      for (const CLI::App* sub : node->get_subcommands({})) {
        if (sub->get_name() == word) {
          child = sub;
        }
      }
      if (child == nullptr) {
        return unknown_subcommand(node, word);
      }
      node = child;
    }
    std::cout << help_of(node);
    return 0;
  }

  ParsedCommand collect(const CLI::App* leaf) const {
    ParsedCommand parsed;
    parsed.build = node_of(leaf).node_spec->build;
    for (const CLI::App* app = leaf; app->get_parent() != nullptr; app = app->get_parent()) {
      parsed.path.insert(parsed.path.begin(), app->get_name());
    }
    for (const auto& [arg, option] : node_of(leaf).options) {
      if (option->count() == 0) {
        continue;
      }
      if (arg->kind == ArgKind::flag) {
        parsed.values[arg->id()];
      } else {
        parsed.values[arg->id()] = option->results();
      }
    }
    return parsed;
  }

  CLI::App app_;
  std::map<const CLI::App*, Node> nodes_;
  // Values bound to the options; read back through Option::results(). A deque keeps
  // their addresses stable while the tree grows.
  std::deque<std::string> one_;
  std::deque<std::vector<std::string>> many_;
};

}  // namespace

std::string version_text() {
  return std::string("kestl ") + program_version() + "\n";
}

bool is_version_request(int argc, const char* const* argv) {
  return argc == 2 &&
         (std::string_view(argv[1]) == "-V" || std::string_view(argv[1]) == "--version");
}

std::variant<ParsedCommand, int> parse_command_line(int argc, const char* const* argv) {
  Parser parser(needed_branch(argc, argv));
  return parser.parse(argc, argv);
}

}  // namespace kestl::cli
