#pragma once

// The whole life of one kestl process, from the raw arguments to the exit status.
namespace kestl::cli {

// The program: start-up, parse, run one command, report; returns the exit status.
int run(int argc, char** argv);

}  // namespace kestl::cli
