// Scans the repository named on the command line once and prints the number of managed
// files and the peak resident memory, for bench/scan/run.sh.
#include <sys/resource.h>

#include <cstdio>

#include "repo/scan.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kestl_scan_driver REPOSITORY\n");
    return 2;
  }
  const auto files = kestl::repo::scan_repository(argv[1]);
  if (!files) {
    std::fprintf(stderr, "scan failed: %s\n", files.error().message().c_str());
    return 1;
  }
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("%zu %ld\n", files->size(), usage.ru_maxrss);
  return 0;
}
