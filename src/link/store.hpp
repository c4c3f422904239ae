#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/apply.hpp"
#include "link/execute.hpp"
#include "repo/credentials.hpp"
#include "repo/gitignore.hpp"
#include "repo/repo.hpp"
#include "repo/storage.hpp"
#include "ui/table.hpp"
#include "util/result.hpp"

// Taking files from HOME into a storage of the repository, as add does: every typed path is
// examined, and refused, before anything changes; then its files are stored one at a time through
// the executor, each leaving its row, so that a directory of many files never becomes a plan.
namespace kestl::link {

// How files are taken in.
struct StoreOptions {
  bool nolink = false;  // the stored files are never linked and stay out of git (.kestlignore)
  bool force = false;   // a stored copy is replaced (it goes to the trash); keys are let through
  // core.warn_secrets: private keys are refused and credential files warned about.
  bool warn_secrets = true;
};

// One typed path once examined: where it leads and what it is.
struct StoreTarget {
  std::filesystem::path path;  // absolute and normalised
  std::filesystem::path rel;
  std::filesystem::path real;  // a directory with every link resolved; a file's real parent
  bool directory = false;
  // A directory's files (relative to it, in path order) as examined; nothing once they must be
  // walked again.
  std::optional<std::vector<std::string>> files;
};

// Stores files of HOME in one storage, whose directory is `storage_root`. The repository, the
// ignore matcher and the file system belong to the caller and must outlive this value.
class Storer {
 public:
  Storer(const repo::Repo& repo, repo::Storage storage, std::filesystem::path storage_root,
         const repo::GitignoreMatcher& matcher, StoreOptions options, FileSystem& files);

  // Every typed path examined in order, or the first refusal, before anything changes: "File does
  // not exist: {path}" (an empty text, such as an unset variable, names none), "Unsupported path
  // type: {path}" for anything but a file or a directory, "prefix not found" outside HOME, HOME
  // itself, the repository or a path inside it (which would be moved into itself), and a file
  // that would be added and holds a private key ("Refusing to add ~/{rel}: …") unless `force`,
  // `nolink` or warn_secrets = false let it through. A directory's files are walked here,
  // passing over the repository and every git repository of its own, with a warning.
  Result<std::vector<StoreTarget>> examine(const std::vector<std::string>& texts);

  // Stores the files of one examined target, in path order, with an "Adding" progress line: each
  // is moved (from a link, copied) into the storage and linked back, or with `nolink` kept
  // unlinked. Passed over: ignored files, those linked to their stored copy already (without
  // `nolink`) and names the scan never reports. Fails, at the first file concerned, with "File
  // already exists in profile '{name}': {rel}. Use --force to replace it.", "Cannot store
  // {path}: {stored path} leads out of the repository", "Cannot replace {stored path}: {path}
  // links into it" or the executor's error; the files before it stay stored.
  Result<void> store(StoreTarget& target);

  // Files stored so far (or, in a dry run, that would be) and files passed over.
  std::size_t count() const { return count_; }
  std::size_t skipped() const { return skipped_; }

  // The rows of the files stored so far, in order ("Added", "Added (nolink)", either with
  // " (old moved to trash)", done-labelled; "Would add …" in a dry run), targets as
  // "{storage}/{rel}"; handed over, so that their memory can go before the relink.
  std::vector<ui::ActionRow> take_rows() { return std::exchange(rows_, {}); }

  // The files of the directory `target`, stored last, for the relink that follows: each is linked
  // to its stored copy now, or was passed over as a name the scan never reports.
  JustLinked take_just_linked(const StoreTarget& target);

 private:
  Result<StoreTarget> examine_one(std::string_view text);
  Result<void> refuse_private_keys(const StoreTarget& target);
  Result<void> refuse_private_key(const std::filesystem::path& home_path,
                                  const std::filesystem::path& rel, repo::SecretHint hint) const;
  bool is_linked(const std::filesystem::path& home_path, const std::filesystem::path& rel,
                 bool is_link) const;
  bool passed_over(const std::filesystem::path& rel, bool linked) const;
  Result<void> tally(Result<std::optional<ui::ActionRow>> outcome);
  Result<std::optional<ui::ActionRow>> store_file(const std::filesystem::path& home_path,
                                                  const std::filesystem::path& rel, bool is_link);
  Result<Action> plan_file(const std::filesystem::path& home_path, const std::filesystem::path& rel,
                           const std::filesystem::path& dest, bool is_link, bool linked);
  Error already_stored(const std::string& shown_rel) const;
  Result<void> check_destination(const std::filesystem::path& home_path,
                                 const std::filesystem::path& rel, bool replacing_with_link);
  const std::filesystem::path& real_directory(const std::filesystem::path& rel_dir);
  const std::string& done_label(const std::string& text);
  Result<std::vector<std::string>> files_below(const std::filesystem::path& dir) const;
  const std::filesystem::path& real_root();

  const repo::Repo& repo_;
  const repo::Storage storage_;
  const std::filesystem::path storage_root_;
  const repo::GitignoreMatcher& matcher_;
  FileSystem& files_;
  const bool nolink_;
  const bool force_;
  // What core.warn_secrets turns on; files kept out of git by nolink need neither.
  const bool warn_credentials_;
  const bool refuse_keys_;
  const std::filesystem::path real_home_;
  std::filesystem::path real_root_;
  bool real_root_found_ = false;
  std::vector<ui::ActionRow> rows_;
  std::vector<std::string> walked_;               // the files below the directory stored last
  std::filesystem::path last_dir_;                // relative to storage_root_
  std::vector<std::filesystem::path> real_dirs_;  // see real_directory
  std::map<std::string, std::string> done_labels_;
  std::size_t count_ = 0;
  std::size_t skipped_ = 0;
};

}  // namespace kestl::link
