#include "crypto/plain_archive.hpp"

#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "util/env.hpp"
#include "util/fs.hpp"

namespace kestl::crypto {
namespace {

namespace stdfs = std::filesystem;

constexpr std::array<int, 3> k_signals = {SIGINT, SIGTERM, SIGHUP};

// What the signal handler removes: plain C strings, as nothing else is safe to use there.
std::array<char, PATH_MAX> g_archive{};
std::array<char, PATH_MAX> g_dir{};
std::array<struct sigaction, k_signals.size()> g_previous{};

extern "C" void remove_and_resignal(int signal_number) {
  ::unlink(g_archive.data());
  ::rmdir(g_dir.data());
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void copy_text(std::array<char, PATH_MAX>& to, const std::string& text) {
  const std::size_t size = std::min(text.size(), to.size() - 1);
  std::memcpy(to.data(), text.data(), size);
  to[size] = '\0';
}

void guard(const stdfs::path& dir, const stdfs::path& archive) {
  copy_text(g_dir, dir.string());
  copy_text(g_archive, archive.string());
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

// A fresh private directory under `parent`, or nothing when one cannot be made there.
std::optional<stdfs::path> private_directory_in(const stdfs::path& parent) {
  std::string pattern = (parent / "kestl-secrets-XXXXXX").string();
  if (!parent.is_absolute() || ::mkdtemp(pattern.data()) == nullptr) {
    return std::nullopt;
  }
  return stdfs::path(pattern);
}

stdfs::path system_temporary_directory() {
  const std::optional<std::string> tmpdir = env::get("TMPDIR");
  return tmpdir && stdfs::path(*tmpdir).is_absolute() ? stdfs::path(*tmpdir) : "/tmp";
}

}  // namespace

Result<void> PlainArchive::open(std::string_view name) {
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
  path_ = dir_ / name;
  guard(dir_, path_);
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
