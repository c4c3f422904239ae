#pragma once

namespace kestl::cli {

// The program: start-up, parse, run one command, report; returns the exit status.
int run(int argc, char** argv);

}  // namespace kestl::cli
