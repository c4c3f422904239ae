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
#include <utility>
#include <vector>

#include "repo/gitignore.hpp"
#include "repo/ignore.hpp"
#include "repo/paths.hpp"
#include "repo/storage.hpp"
#include "util/fd.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"
#include "util/threads.hpp"

namespace kestl::repo {
namespace {

namespace stdfs = std::filesystem;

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
  // These two rules hold for UTF-8 names only; validating last keeps it off the common path.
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

// Whether a file in a directory of `area` lies in a storage: loose files in profiles/ do not,
// nor do root files named like a storage directory.
bool in_storage(Area area, std::string_view name) {
  if (area == Area::profiles) {
    return false;
  }
  return area != Area::root || (name != k_common_dir && name != k_profiles_dir);
}

// A directory waiting to be read.
struct Dir {
  std::string path;         // relative to the root, "/"-separated; empty for the root
  std::size_t storage = 0;  // length of the storage prefix ("common/", "profiles/<name>/")
  Area area = Area::root;
  bool ignored = false;  // the verdict of the nearest level above with a matching pattern
};

// One reported file, kept compact until the result is sorted: ManagedFile's texts are made
// once, in the final order.
struct Entry {
  std::size_t offset = 0;     // of the file's path relative to the root, in Found::paths
  std::uint32_t size = 0;     // of that path
  std::uint32_t storage = 0;  // length of its storage prefix; the rest is rel
};

// The storage name (Storage::name) of a file from its path and storage prefix length: no prefix
// for root files, "common/" for common, and "profiles/<name>/" (at least 11 bytes) for a
// profile. Views into the path: the sort calls this for every comparison.
std::string_view profile_of(std::string_view path, std::size_t storage) {
  if (storage == 0) {
    return Storage::k_root_name;
  }
  if (storage == k_common_dir.size() + 1) {
    return Storage::k_no_profile_name;
  }
  return path.substr(k_profiles_dir.size() + 1, storage - k_profiles_dir.size() - 2);
}

// Reported files: their paths back to back and where each one lies, in sorted runs.
class Found {
 public:
  std::string_view path(const Entry& entry) const {
    return std::string_view(paths_).substr(entry.offset, entry.size);
  }
  std::string_view rel(const Entry& entry) const { return path(entry).substr(entry.storage); }
  const std::vector<Entry>& entries() const { return entries_; }

  // The number of different rels of sorted entries.
  std::size_t rel_count() const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      count += i == 0 || rel(entries_[i]) != rel(entries_[i - 1]) ? 1 : 0;
    }
    return count;
  }

  void add(std::string_view path, std::size_t storage) {
    entries_.push_back(Entry{paths_.size(), static_cast<std::uint32_t>(path.size()),
                             static_cast<std::uint32_t>(storage)});
    paths_ += path;
  }

  void sort() { std::sort(entries_.begin(), entries_.end(), order()); }

  // Appends the other's entries, sorted, as one run.
  void append_run(Found&& other) {
    for (Entry& entry : other.entries_) {
      entry.offset += paths_.size();
    }
    paths_ += other.paths_;
    entries_.insert(entries_.end(), other.entries_.begin(), other.entries_.end());
    run_ends_.push_back(entries_.size());
  }

  // Merges all runs into one sorted list.
  void merge_runs() { merge(0, run_ends_.size()); }

 private:
  // By rel, then profile, then path, all paths component by component. Comparing the paths
  // relative to the root orders the sources alike, as they share the root.
  bool less(const Entry& a, const Entry& b) const {
    const std::string_view path_a = path(a);
    const std::string_view path_b = path(b);
    if (const int by_rel = compare_paths(path_a.substr(a.storage), path_b.substr(b.storage));
        by_rel != 0) {
      return by_rel < 0;
    }
    if (const int by_profile = profile_of(path_a, a.storage).compare(profile_of(path_b, b.storage));
        by_profile != 0) {
      return by_profile < 0;
    }
    return compare_paths(path_a, path_b) < 0;
  }

  // Merges runs first_run to last_run - 1, halving the range on the way down.
  void merge(std::size_t first_run, std::size_t last_run) {
    if (last_run - first_run < 2) {
      return;
    }
    const std::size_t middle_run = first_run + (last_run - first_run) / 2;
    merge(first_run, middle_run);
    merge(middle_run, last_run);
    std::inplace_merge(run_start(first_run), run_start(middle_run), run_start(last_run), order());
  }

  std::vector<Entry>::iterator run_start(std::size_t run) {
    return entries_.begin() + static_cast<std::ptrdiff_t>(run == 0 ? 0 : run_ends_[run - 1]);
  }

  struct Order {
    const Found* found;
    bool operator()(const Entry& a, const Entry& b) const { return found->less(a, b); }
  };
  Order order() const { return Order{this}; }

  std::string paths_;
  std::vector<Entry> entries_;
  std::vector<std::size_t> run_ends_;
};

// The parallel walk: workers take directories from a shared stack and push the
// subdirectories they find; the walk ends when the stack is empty and nobody is reading.
class Walk {
 public:
  Walk(int root_fd, const GitignoreMatcher& matcher) : root_fd_(root_fd), matcher_(matcher) {
    stack_.push_back(Dir{});
    pending_ = 1;
  }

  Found run(unsigned workers) {
    // The root is read first, on this thread alone: a repository with no directory below its
    // root, as a new one is, then starts no thread.
    work(1);
    if (pending_ > 0) {
      threads::run_on_threads(workers, [this] { work(); });
    }
    return std::move(found_);
  }

 private:
  // Reads directories from the stack until the walk ends, or until `most` have been read.
  void work(std::size_t most = SIZE_MAX) {
    Found found;
    std::vector<Dir> subdirs;
    std::vector<char> buffer(32768);
    std::unique_lock lock(mutex_);
    for (std::size_t read = 0; read < most; ++read) {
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
    lock.unlock();
    // Sorting here spreads the work over the workers; the caller merges the runs.
    found.sort();
    lock.lock();
    found_.append_run(std::move(found));
  }

  void read_dir(const Dir& dir, std::vector<char>& buffer, std::vector<Dir>& subdirs,
                Found& found) const {
    // O_NOFOLLOW because the entry may have been replaced by a link since it was listed.
    const Fd fd(::openat(root_fd_, dir.path.empty() ? "." : dir.path.c_str(),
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
             const std::string& path, std::vector<Dir>& subdirs, Found& found) const {
    const std::string_view name(c_name);
    // ".kestl" is a housekeeping name too, so as a file it would not be reported either.
    if (name == "." || name == ".." || is_passed_over(name)) {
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
    } else if (reportable && !ignored && in_storage(dir.area, name)) {
      found.add(path, dir.storage);
    }
  }

  static Dir subdir(const Dir& parent, std::string_view name, const std::string& path,
                    bool ignored) {
    Dir dir{path, parent.storage, parent.area, ignored};
    switch (parent.area) {
      case Area::root:
        if (name == k_common_dir) {
          dir.area = Area::common;
          dir.storage = path.size() + 1;
        } else {
          dir.area = name == k_profiles_dir ? Area::profiles : Area::legacy;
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

  const int root_fd_;
  const GitignoreMatcher& matcher_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Dir> stack_;   // last in, first out keeps the stack short
  std::size_t pending_ = 0;  // directories on the stack or being read
  Found found_;              // every worker's files, appended once per worker
};

// Sets `file` to the entry's file. Assigning keeps the texts' capacity, so a file filled over and
// over allocates nothing once its texts are long enough.
void fill(ManagedFile& file, const Found& found, const Entry& entry,
          const std::string& source_prefix) {
  const std::string_view path = found.path(entry);
  file.profile = profile_of(path, entry.storage);
  file.rel = path.substr(entry.storage);
  file.source.reserve(source_prefix.size() + path.size());
  file.source.assign(source_prefix).append(path);
}

// The ManagedFile values of the sorted entries, built by the workers side by side.
std::vector<ManagedFile> managed_files(const Found& found, const std::string& source_prefix,
                                       unsigned workers) {
  std::vector<ManagedFile> files(found.entries().size());
  threads::for_each_index(files.size(), workers, [&](std::size_t i) {
    fill(files[i], found, found.entries()[i], source_prefix);
  });
  return files;
}

// The repository's files found and sorted, and the prefix that makes their sources of their
// paths.
struct Scanned {
  Found found;
  std::string source_prefix;
};

Scanned scan(const stdfs::path& root, unsigned workers) {
  // An unknown current directory leaves a relative root empty, which opens nothing.
  const stdfs::path base = normalize_path(fs::absolute_path(root).value_or(stdfs::path()));
  // The root itself may be a link (a repository kept elsewhere); only entries below it are not
  // followed.
  const Fd root_fd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd.valid()) {
    return {};
  }
  const GitignoreMatcher matcher = ignore_matcher_at(root_fd.get());
  Scanned scanned{Walk(root_fd.get(), matcher).run(workers), (base / "").native()};
  scanned.found.merge_runs();
  return scanned;
}

}  // namespace

bool is_passed_over(std::string_view name) {
  return name == ".git" || name == ".github" || name == ".kestl" || fs::is_temporary_name(name);
}

bool reported_in_storage(const stdfs::path& rel) {
  for (const stdfs::path& part : rel) {
    if (is_passed_over(part.native())) {
      return false;
    }
  }
  const std::string name = rel.filename().native();
  return !is_housekeeping(name) || name == ".gitignore" || name == ".kestlignore";
}

Result<std::vector<ManagedFile>> scan_repository(const stdfs::path& root) {
  return scan_repository(root, threads::hardware_workers());
}

Result<std::vector<ManagedFile>> scan_repository(const stdfs::path& root, unsigned workers) {
  workers = std::max(1u, workers);
  const Scanned scanned = scan(root, workers);
  return managed_files(scanned.found, scanned.source_prefix, workers);
}

Result<void> for_each_scanned_file(const stdfs::path& root, const ScanStart& start,
                                   const ScannedFileVisit& visit) {
  const Scanned scanned = scan(root, threads::hardware_workers());
  start(scanned.found.rel_count());
  ManagedFile file;
  for (const Entry& entry : scanned.found.entries()) {
    fill(file, scanned.found, entry, scanned.source_prefix);
    KESTL_TRY(visit(file));
  }
  return {};
}

std::optional<ManagedFile> stored_file(const stdfs::path& root, const stdfs::path& source) {
  const std::optional<stdfs::path> in_root = home_relative(source, root);
  if (!in_root) {
    return std::nullopt;
  }
  const std::vector<stdfs::path> names = path_names(*in_root);
  std::size_t storage_names = 0;
  std::string storage;
  if (names.size() >= 2 && names[0].native() == k_common_dir) {
    storage_names = 1;
    storage = Storage::k_no_profile_name;
  } else if (names.size() >= 3 && names[0].native() == k_profiles_dir) {
    storage_names = 2;
    storage = names[1].native();
  } else {
    return std::nullopt;
  }
  stdfs::path rel;
  for (auto name = names.begin() + static_cast<std::ptrdiff_t>(storage_names); name != names.end();
       ++name) {
    rel /= *name;
  }
  return ManagedFile{std::move(storage), rel.native(), source.native()};
}

}  // namespace kestl::repo
