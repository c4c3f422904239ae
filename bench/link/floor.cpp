// The least work managing a HOME can take, as the floor kestl is measured against. LIST has one
// "rel<TAB>source" line per file, rel relative to HOME and source the file's absolute path in
// the repository.
//   floor link    LIST HOME        make missing parents of HOME/rel, then the link to source
//   floor check   LIST HOME        lstat, readlink and compare with source; prints the number of
//                                  correct links
//   floor add     LIST HOME        make missing parents of source, rename HOME/rel to source,
//                                  then the link to source at HOME/rel
//   floor restore LIST HOME ROOT   unlink HOME/rel, make its missing parents, rename source back
//                                  to HOME/rel; then remove the directories below ROOT that held
//                                  sources, deepest first, where they are left empty
// Parents are made as `mkdir -p` makes them, once per directory in a row of files.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

namespace {

// Makes the parents of `path` unless they were made for the file before.
void make_parents(const std::string& path, std::string& last_parent) {
  const std::string parent = path.substr(0, path.rfind('/'));
  if (parent != last_parent) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    last_parent = parent;
  }
}

bool failed(const char* call, const std::string& path) {
  std::fprintf(stderr, "%s %s: %s\n", call, path.c_str(), std::strerror(errno));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (argc != (mode == "restore" ? 5 : 4)) {
    std::fprintf(stderr, "usage: floor link|check|add LIST HOME, floor restore LIST HOME ROOT\n");
    return 2;
  }
  std::ifstream list(argv[2]);
  const std::string home = std::string(argv[3]) + "/";
  std::string line;
  std::string last_parent;
  std::set<std::string> emptied;  // restore: directories below ROOT that held sources
  std::size_t correct = 0;
  char buffer[4096];
  while (std::getline(list, line)) {
    const std::size_t tab = line.find('\t');
    const std::string link = home + line.substr(0, tab);
    const std::string source = line.substr(tab + 1);
    if (mode == "link") {
      make_parents(link, last_parent);
      if (::symlink(source.c_str(), link.c_str()) != 0 && failed("symlink", link)) {
        return 1;
      }
    } else if (mode == "check") {
      struct stat st {};
      if (::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
        correct += n >= 0 && std::string_view(buffer, static_cast<std::size_t>(n)) == source;
      }
    } else if (mode == "add") {
      make_parents(source, last_parent);
      if ((::rename(link.c_str(), source.c_str()) != 0 && failed("rename", link)) ||
          (::symlink(source.c_str(), link.c_str()) != 0 && failed("symlink", link))) {
        return 1;
      }
    } else {
      if (::unlink(link.c_str()) != 0 && failed("unlink", link)) {
        return 1;
      }
      make_parents(link, last_parent);
      if (::rename(source.c_str(), link.c_str()) != 0 && failed("rename", source)) {
        return 1;
      }
      const std::string root = std::string(argv[4]) + "/";
      for (std::size_t slash = source.rfind('/'); slash > root.size();
           slash = source.rfind('/', slash - 1)) {
        emptied.insert(source.substr(0, slash));
      }
    }
  }
  if (mode == "check") {
    std::printf("%zu\n", correct);
  }
  // A directory sorts before everything below it, so the reverse order empties children first.
  for (auto dir = emptied.rbegin(); dir != emptied.rend(); ++dir) {
    ::rmdir(dir->c_str());
  }
  return 0;
}
