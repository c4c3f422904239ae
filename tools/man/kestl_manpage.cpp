// Writes the manual page kestl.1, made from the grammar and its help texts, to the path given.
// The build runs it; `make install` installs what it wrote.

#include <iostream>

#include "cli/grammar.hpp"
#include "cli/manpage.hpp"
#include "util/fs.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kestl_manpage OUTPUT\n";
    return 2;
  }
  using namespace kestl;
  const std::string page =
      cli::render_man_page(cli::command_tree(), cli::program_version(), KESTL_COMMIT_DATE);
  if (const Result<void> written = fs::write_atomic(argv[1], page); !written) {
    std::cerr << "kestl_manpage: " << argv[1] << ": " << written.error().message() << "\n";
    return 1;
  }
  return 0;
}
