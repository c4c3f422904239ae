/*
 * Decides at start-up, from NO_COLOR and then the configuration, whether colour is switched off.
 */
#include "cli/startup.hpp"

#include "repo/config.hpp"
#include "util/env.hpp"

namespace kestl::cli {

void decide_colour() {
  if (env::get_utf8("NO_COLOR")) {
    return;
  }
  const auto config = repo::load_config();
  if (config && !config->core.color) {
    env::set("NO_COLOR", "1");
  }
}

}  // namespace kestl::cli
