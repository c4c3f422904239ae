#pragma once

#include <string>
#include <string_view>

#include "cli/grammar.hpp"

// The manual page, built from the same grammar and help texts as --help so that the two never
// disagree.
namespace kestl::cli {

// The manual page kestl(1) in roff, made from the grammar and its help texts: the synopsis, the
// description, every command with its usage, arguments, options and examples, the exit
// statuses and the files kestl reads. `date` is shown in the page's footer.
std::string render_man_page(const CommandSpec& root, std::string_view version,
                            std::string_view date);

}  // namespace kestl::cli
