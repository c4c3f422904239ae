/*
 * Reads and sets environment variables and finds the home directory, the working directory and
 * programs on PATH, reporting absence as an empty optional or false rather than as an error.
 * home_dir prefers a non-empty HOME over the password database.
 */
#include "util/env.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "util/text.hpp"

namespace kestl::env {

std::optional<std::string> get(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

std::optional<std::string> get_utf8(const char* name) {
  auto value = get(name);
  if (value && !text::is_valid_utf8(*value)) {
    return std::nullopt;
  }
  return value;
}

void set(const char* name, const std::string& value) {
  ::setenv(name, value.c_str(), 1);
}

std::optional<std::filesystem::path> home_dir() {
  if (auto home = get("HOME"); home && !home->empty()) {
    return std::filesystem::path(*home);
  }
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it has no size to give, so a 16384-byte buffer is used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // found stays null when no entry matches, which getpwuid_r does not report as an error.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    return std::filesystem::path(found->pw_dir);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> current_dir() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (ec) {
    return std::nullopt;
  }
  return cwd;
}

bool program_on_path(std::string_view program) {
  if (program.empty()) {
    return false;
  }
  auto executable = [](const std::string& candidate) {
    return ::access(candidate.c_str(), X_OK) == 0;
  };
  // A name containing a slash is checked as given, relative or absolute, without searching PATH.
  if (program.find('/') != std::string_view::npos) {
    return executable(std::string(program));
  }
  // This fixed list is searched when PATH is unset.
  const std::string path = get("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  for (const auto& dir : text::split(path, ':')) {
    // An empty PATH element, as in "a::b" or a leading ':', stands for the current directory.
    if (executable((dir.empty() ? std::string(".") : dir) + "/" + std::string(program))) {
      return true;
    }
  }
  return false;
}

}  // namespace kestl::env
