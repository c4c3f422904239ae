#include "cli/grammar.hpp"

namespace kestl::cli {

std::variant<ParsedCommand, int> parse_command_line(int, const char* const*) { return 2; }

}  // namespace kestl::cli
