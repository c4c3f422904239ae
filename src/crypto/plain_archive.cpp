#include "crypto/plain_archive.hpp"

#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>
#include <vector>

#include "util/env.hpp"
#include "util/fs.hpp"

namespace kestl::crypto {
namespace {

namespace stdfs = std::filesystem;

constexpr std::array<int, 3> k_signals = {SIGINT, SIGTERM, SIGHUP};

constexpr std::string_view k_prefix = "kestl-secrets-";

// What the signal handler removes: plain C strings, as nothing else is safe to use there.
std::array<char, PATH_MAX> g_decrypted{};
std::array<char, PATH_MAX> g_to_encrypt{};
std::array<char, PATH_MAX> g_dir{};
std::array<struct sigaction, k_signals.size()> g_previous{};

extern "C" void remove_and_resignal(int signal_number) {
  ::unlink(g_decrypted.data());
  ::unlink(g_to_encrypt.data());
  ::rmdir(g_dir.data());
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void copy_text(std::array<char, PATH_MAX>& to, const std::string& text) {
  const std::size_t size = std::min(text.size(), to.size() - 1);
  std::memcpy(to.data(), text.data(), size);
  to[size] = '\0';
}

void guard(const stdfs::path& dir) {
  copy_text(g_dir, dir.string());
  copy_text(g_decrypted, (dir / PlainArchive::k_decrypted).string());
  copy_text(g_to_encrypt, (dir / PlainArchive::k_to_encrypt).string());
  struct sigaction action {};
  action.sa_handler = remove_and_resignal;
  ::sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < k_signals.size(); ++i) {
    ::sigaction(k_signals[i], &action, &g_previous[i]);
  }
}

void unguard() {
  for (std::size_t i = 0; i < k_signals.size(); ++i) {
    ::sigaction(k_signals[i], &g_previous[i], nullptr);
  }
}

// Directories of older versions, which put no process ID in the name, are taken for leftovers
// once they are this old: such a run may still be going on meanwhile.
constexpr time_t k_unnamed_leftover_age = time_t{24} * 60 * 60;

// Whether `name` (with the metadata `st`) is a private directory of a kestl run that has ended:
// "kestl-secrets-" and the process ID of no running process.
bool left_by_ended_run(std::string_view name, const struct stat& st) {
  if (!name.starts_with(k_prefix)) {
    return false;
  }
  name.remove_prefix(k_prefix.size());
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos) {
    return ::time(nullptr) - st.st_mtime > k_unnamed_leftover_age;
  }
  pid_t pid = 0;
  const auto [end, failed] = std::from_chars(name.data(), name.data() + dash, pid);
  if (failed != std::errc() || end != name.data() + dash || pid <= 0) {
    return true;
  }
  return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the private directories that killed runs of this user left in `parent`.
void remove_leftovers_in(const stdfs::path& parent) {
  const Result<std::vector<fs::DirEntry>> entries = fs::list_directory(parent);
  if (!entries) {
    return;
  }
  for (const fs::DirEntry& entry : *entries) {
    struct stat st {};
    if (entry.kind == fs::FileKind::directory && ::lstat(entry.path.c_str(), &st) == 0 &&
        st.st_uid == ::getuid() && left_by_ended_run(entry.rel.native(), st)) {
      static_cast<void>(fs::remove_path(entry.path));
    }
  }
}

// A fresh private directory under `parent`, or nothing when one cannot be made there.
std::optional<stdfs::path> private_directory_in(const stdfs::path& parent) {
  if (!parent.is_absolute()) {
    return std::nullopt;
  }
  remove_leftovers_in(parent);
  std::string pattern =
      (parent / (std::string(k_prefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return std::nullopt;
  }
  return stdfs::path(pattern);
}

stdfs::path system_temporary_directory() {
  const std::optional<std::string> tmpdir = env::get("TMPDIR");
  return tmpdir && stdfs::path(*tmpdir).is_absolute() ? stdfs::path(*tmpdir) : "/tmp";
}

}  // namespace

Result<void> PlainArchive::open() {
  std::optional<stdfs::path> dir;
  if (const std::optional<std::string> runtime = env::get("XDG_RUNTIME_DIR")) {
    dir = private_directory_in(*runtime);
  }
  if (!dir) {
    dir = private_directory_in(system_temporary_directory());
  }
  if (!dir) {
    return Error::from_errno(errno).wrap(
        "Cannot make a private directory for the plain archive in " +
        system_temporary_directory().string());
  }
  dir_ = std::move(*dir);
  guard(dir_);
  return {};
}

PlainArchive::~PlainArchive() {
  if (dir_.empty()) {
    return;
  }
  unguard();
  static_cast<void>(fs::remove_path(dir_));
}

Result<process::ProcessResult> PlainArchive::run_private(process::Invocation call) {
  call.umask = process::k_private_umask;
  return process::run(call);
}

}  // namespace kestl::crypto
