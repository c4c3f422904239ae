// The least work linking a HOME can take, as the floor kestl is measured against.
//   floor link  LIST HOME   for each "rel<TAB>source" line: make missing parents, then the link
//   floor check LIST HOME   for each line: lstat, readlink and compare with the source
// The check prints the number of correct links.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: floor link|check LIST HOME\n");
    return 2;
  }
  const std::string_view mode = argv[1];
  std::ifstream list(argv[2]);
  const std::string home = std::string(argv[3]) + "/";
  std::string line;
  std::string last_parent;
  std::size_t correct = 0;
  char buffer[4096];
  while (std::getline(list, line)) {
    const std::size_t tab = line.find('\t');
    const std::string link = home + line.substr(0, tab);
    const std::string_view source = std::string_view(line).substr(tab + 1);
    if (mode == "link") {
      const std::string parent = link.substr(0, link.rfind('/'));
      if (parent != last_parent) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        last_parent = parent;
      }
      if (::symlink(std::string(source).c_str(), link.c_str()) != 0) {
        std::perror(link.c_str());
        return 1;
      }
    } else {
      struct stat st {};
      if (::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
        correct += n >= 0 && std::string_view(buffer, static_cast<std::size_t>(n)) == source;
      }
    }
  }
  if (mode == "check") {
    std::printf("%zu\n", correct);
  }
  return 0;
}
