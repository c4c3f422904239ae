#include "cli/run.hpp"

namespace kestl::cli {

int run(int, char**) { return 0; }

}  // namespace kestl::cli
