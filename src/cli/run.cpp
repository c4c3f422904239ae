#include "cli/run.hpp"

#include <exception>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "cli/complete_values.hpp"
#include "cli/dispatch.hpp"
#include "cli/grammar.hpp"
#include "cli/report.hpp"
#include "cli/startup.hpp"

namespace kestl::cli {

int run(int argc, char** argv) {
  // The completion scripts' question comes before everything else, outside the grammar.
  if (argc >= 2 && argv[1] == k_complete_word) {
    return complete_values(std::vector<std::string>(argv + 2, argv + argc));
  }
  try {
    // Answered before anything is read or built: scripts and prompts ask it often.
    if (is_version_request(argc, argv)) {
      std::cout << version_text();
      return 0;
    }
    decide_colour();
    auto parsed = parse_command_line(argc, argv);
    if (const int* status = std::get_if<int>(&parsed)) {
      return *status;
    }
    const Result<void> result = dispatch(to_command(std::get<ParsedCommand>(parsed)));
    if (!result) {
      report_error(result.error());
      return result.error().exit_status();
    }
    return 0;
  } catch (const std::exception& e) {
    // Our own code never throws; reaching this is a bug.
    std::cerr << "Error: internal error: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace kestl::cli
