/*
 * Gives the grammar's root, a static built on first use, and the version.
 */
#include "cli/grammar.hpp"

namespace kestl::cli {

const CommandSpec& command_tree() {
  static const CommandSpec root{"kestl", "", "", "", {}, {}};
  return root;
}
const char* program_version() { return "0.3.3"; }

}  // namespace kestl::cli
