/*
 * Hands the command line to cli::run and exits with the status it returns.
 */
#include "cli/run.hpp"

int main(int argc, char** argv) {
  return kestl::cli::run(argc, argv);
}
