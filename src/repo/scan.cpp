#include "repo/scan.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "repo/gitignore.hpp"
#include "repo/paths.hpp"
#include "util/text.hpp"

namespace kestl::repo {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view k_common = "common";
constexpr std::string_view k_profiles = "profiles";

// Closes the descriptor at the end of the scope.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  ~ScopedFd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  return std::equal(text.begin(), text.end(), lower.begin(), lower.end(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

bool is_housekeeping(std::string_view name) {
  static constexpr std::array<std::string_view, 6> k_names = {
      ".kestl", ".gitkeep", ".DS_Store", "Thumbs.db", ".gitignore", ".kestlignore"};
  if (name.ends_with('~') || std::find(k_names.begin(), k_names.end(), name) != k_names.end()) {
    return true;
  }
  const std::size_t dot = name.rfind('.');
  const bool temporary = dot != std::string_view::npos && dot != 0 &&
                         (equals_ignoring_case(name.substr(dot + 1), "tmp") ||
                          equals_ignoring_case(name.substr(dot + 1), "swp"));
  // Names that are not UTF-8 only get the "~" test; validating every name would cost more
  // than the two rules that need it.
  return (name.starts_with("._") || temporary) && text::is_valid_utf8(name);
}

// Which part of the repository a directory belongs to; it decides how a file in it is reported.
enum class Area : std::uint8_t {
  root,      // the repository root: loose files are legacy files
  common,    // common/ and below
  profiles,  // profiles/ itself: loose files belong to no storage
  profile,   // profiles/<name>/ and below
  legacy,    // any other directory below the root
};

// A directory waiting to be read.
struct Dir {
  std::string path;         // relative to the root, "/"-separated; empty for the root
  std::size_t storage = 0;  // length of the storage prefix ("common/", "profiles/<name>/")
  Area area = Area::root;
  bool ignored = false;  // the verdict of the nearest level above with a matching pattern
};

// The parallel walk: workers take directories from a shared stack and push the
// subdirectories they find; the walk ends when the stack is empty and nobody is reading.
class Walk {
 public:
  Walk(int root_fd, std::string source_prefix, const GitignoreMatcher& matcher)
      : root_fd_(root_fd), source_prefix_(std::move(source_prefix)), matcher_(matcher) {
    stack_.push_back(Dir{});
    pending_ = 1;
  }

  std::vector<ManagedFile> run(unsigned workers) {
    std::vector<std::jthread> threads;
    for (unsigned i = 1; i < workers; ++i) {
      try {
        threads.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;  // fewer threads only make the walk slower
      }
    }
    work();
    threads.clear();
    return std::move(found_);
  }

 private:
  void work() {
    std::vector<ManagedFile> found;
    std::vector<Dir> subdirs;
    std::vector<char> buffer(32768);
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return !stack_.empty() || pending_ == 0; });
      if (stack_.empty()) {
        break;
      }
      const Dir dir = std::move(stack_.back());
      stack_.pop_back();
      lock.unlock();
      read_dir(dir, buffer, subdirs, found);
      lock.lock();
      pending_ += subdirs.size();
      --pending_;
      for (Dir& sub : subdirs) {
        stack_.push_back(std::move(sub));
      }
      if (pending_ == 0 || subdirs.size() > 1) {
        wake_.notify_all();
      }
      subdirs.clear();
    }
    found_.insert(found_.end(), std::make_move_iterator(found.begin()),
                  std::make_move_iterator(found.end()));
  }

  void read_dir(const Dir& dir, std::vector<char>& buffer, std::vector<Dir>& subdirs,
                std::vector<ManagedFile>& found) const {
    // O_NOFOLLOW because the entry may have been replaced by a link since it was listed.
    const ScopedFd fd(::openat(root_fd_, dir.path.empty() ? "." : dir.path.c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
      return;
    }
    std::string path = dir.path;
    if (!path.empty()) {
      path += '/';
    }
    const std::size_t base = path.size();
    for (;;) {
      const ssize_t size = ::getdents64(fd.get(), buffer.data(), buffer.size());
      if (size <= 0) {
        return;
      }
      for (ssize_t offset = 0; offset < size;) {
        const char* record = buffer.data() + offset;
        unsigned short length = 0;
        std::memcpy(&length, record + offsetof(struct dirent64, d_reclen), sizeof length);
        offset += length;
        const auto type = static_cast<unsigned char>(record[offsetof(struct dirent64, d_type)]);
        const char* name = record + offsetof(struct dirent64, d_name);
        path.resize(base);
        path += name;
        visit(dir, fd.get(), name, type, path, subdirs, found);
      }
    }
  }

  void visit(const Dir& dir, int dir_fd, const char* c_name, unsigned char type,
             const std::string& path, std::vector<Dir>& subdirs,
             std::vector<ManagedFile>& found) const {
    const std::string_view name(c_name);
    if (name == "." || name == ".." || name == ".git" || name == ".github") {
      return;
    }
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(dir_fd, c_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return;
      }
      type = IFTODT(st.st_mode);
    }
    const bool is_dir = type == DT_DIR;
    // Links and special files are neither reported nor entered, whatever the patterns say.
    if (!is_dir && type != DT_REG) {
      return;
    }
    bool reportable = true;
    if (is_housekeeping(name)) {
      if (is_dir && name == ".kestl") {
        return;
      }
      reportable = (name == ".gitignore" || name == ".kestlignore") &&
                   (dir.area == Area::common || dir.area == Area::profile);
    }
    bool ignored = dir.ignored;
    if (matcher_.size() > 0) {
      const Verdict verdict = matcher_.match(path, is_dir).verdict;
      if (verdict != Verdict::unmatched) {
        ignored = verdict == Verdict::ignored;
      }
    }
    if (is_dir) {
      // Below an ignored directory only a "!" pattern can bring a file back.
      if (!ignored || matcher_.has_negations()) {
        subdirs.push_back(subdir(dir, name, path, ignored));
      }
    } else if (reportable && !ignored) {
      report(dir, name, path, found);
    }
  }

  static Dir subdir(const Dir& parent, std::string_view name, const std::string& path,
                    bool ignored) {
    Dir dir{path, parent.storage, parent.area, ignored};
    switch (parent.area) {
      case Area::root:
        if (name == k_common) {
          dir.area = Area::common;
          dir.storage = path.size() + 1;
        } else {
          dir.area = name == k_profiles ? Area::profiles : Area::legacy;
        }
        break;
      case Area::profiles:
        dir.area = Area::profile;
        dir.storage = path.size() + 1;
        break;
      case Area::common:
      case Area::profile:
      case Area::legacy:
        break;
    }
    return dir;
  }

  void report(const Dir& dir, std::string_view name, const std::string& path,
              std::vector<ManagedFile>& found) const {
    std::string profile;
    switch (dir.area) {
      case Area::root:
        if (name == k_common || name == k_profiles) {
          return;
        }
        profile = "default";
        break;
      case Area::common:
        profile = k_common;
        break;
      case Area::profiles:
        return;
      case Area::profile:
        profile = path.substr(k_profiles.size() + 1, dir.storage - k_profiles.size() - 2);
        break;
      case Area::legacy:
        profile = "default";
        break;
    }
    found.push_back(ManagedFile{std::move(profile), stdfs::path(path.substr(dir.storage)),
                                stdfs::path(source_prefix_ + path)});
  }

  const int root_fd_;
  const std::string source_prefix_;  // the absolute root with a trailing "/"
  const GitignoreMatcher& matcher_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Dir> stack_;          // last in, first out keeps the stack short
  std::size_t pending_ = 0;         // directories on the stack or being read
  std::vector<ManagedFile> found_;  // every worker's files, appended once per worker
};

// The patterns of <root>/.kestlignore; none when it is missing or cannot be read. Anything but
// a regular file (a FIFO would block the read) counts as unreadable.
GitignoreMatcher read_ignore_patterns(int root_fd) {
  const ScopedFd fd(::openat(root_fd, ".kestlignore", O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return {};
  }
  std::string text;
  std::array<char, 8192> chunk{};
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
    if (n == 0) {
      return GitignoreMatcher::from_text(text);
    }
    if (n < 0 && errno != EINTR) {
      return {};
    }
    if (n > 0) {
      text.append(chunk.data(), static_cast<std::size_t>(n));
    }
  }
}

bool scan_order(const ManagedFile& a, const ManagedFile& b) {
  if (const int by_rel = compare_paths(a.rel.native(), b.rel.native()); by_rel != 0) {
    return by_rel < 0;
  }
  if (const int by_profile = a.profile.compare(b.profile); by_profile != 0) {
    return by_profile < 0;
  }
  return compare_paths(a.source.native(), b.source.native()) < 0;
}

}  // namespace

Result<std::vector<ManagedFile>> scan_repository(const stdfs::path& root) {
  return scan_repository(root, std::max(1u, std::thread::hardware_concurrency()));
}

Result<std::vector<ManagedFile>> scan_repository(const stdfs::path& root, unsigned workers) {
  // An unknown current directory leaves a relative root empty, which opens nothing.
  std::error_code ignored;
  const stdfs::path base = normalize_path(stdfs::absolute(root, ignored));
  // The root itself may be a link (a repository kept elsewhere); only entries below it are not
  // followed.
  const ScopedFd root_fd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd.valid()) {
    return std::vector<ManagedFile>{};
  }
  const GitignoreMatcher matcher = read_ignore_patterns(root_fd.get());
  Walk walk(root_fd.get(), (base / "").native(), matcher);
  std::vector<ManagedFile> files = walk.run(std::max(1u, workers));
  std::sort(files.begin(), files.end(), scan_order);
  return files;
}

}  // namespace kestl::repo
