#include "crypto/bundle.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <utility>

#include "crypto/keys.hpp"
#include "crypto/plain_archive.hpp"
#include "crypto/plain_tree.hpp"
#include "crypto/secrets_record.hpp"
#include "crypto/tar_reader.hpp"
#include "repo/config.hpp"
#include "repo/encrypted_items.hpp"
#include "repo/paths.hpp"
#include "ui/print.hpp"
#include "ui/prompt.hpp"
#include "ui/table.hpp"
#include "ui/trash.hpp"
#include "util/fs.hpp"
#include "util/process.hpp"
#include "util/sha256.hpp"
#include "util/text.hpp"

namespace kestl::crypto {
namespace {

namespace stdfs = std::filesystem;

using Files = std::vector<PlainFile>;

// Who takes an entry that changed both here and in the bundle since this machine's record.
enum class Winner { this_machine, bundle, nobody };

// The names separated by ", ", safe to print: they may come from someone else's repository.
std::string joined(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) {
    list += (list.empty() ? "" : ", ") + text::escape_control(name);
  }
  return list;
}

// gpg as the user set it up: it may ask on the terminal (a pinentry, or loopback from gpg.conf)
// or answer from its agent's cache. --batch only where there is no terminal to ask on: with it
// gpg never asks, and with loopback pinentry it would refuse even on a terminal.
process::Invocation gpg_call(std::vector<std::string> options) {
  std::vector<std::string> argv = {"gpg"};
  if (::isatty(STDIN_FILENO) == 0) {
    argv.emplace_back("--batch");
  }
  argv.emplace_back("--yes");
  argv.insert(argv.end(), options.begin(), options.end());
  return {.argv = std::move(argv),
          .input = process::Stdio::inherit,
          .output = process::Stdio::capture,
          .errors = process::Stdio::inherit};
}

// The bundle's plain archive and the key IDs it was encrypted to (none for a passphrase).
struct Decrypted {
  std::string archive;
  std::vector<std::string> recipients;
};

// The key IDs of gpg's "ENC_TO {key ID} {algorithm} {length}" status lines.
std::vector<std::string> recipients_in(std::string_view status) {
  std::vector<std::string> ids;
  for (const std::string& line : text::split(status, '\n')) {
    const std::vector<std::string> words = text::split_whitespace(line);
    if (words.size() >= 3 && words[0] == "[GNUPG:]" && words[1] == "ENC_TO") {
      ids.push_back(words[2]);
    }
  }
  return ids;
}

// The bundle's plain archive, read through gpg. The status lines must show a real decryption:
// gpg also "decrypts" data that was only stored or signed, which anyone can make.
Result<Decrypted> decrypt_archive(const stdfs::path& bundle, const PlainArchive& plain) {
  const stdfs::path archive = plain.file(PlainArchive::k_decrypted);
  KESTL_TRY_ASSIGN(const process::ProcessResult gpg,
                   PlainArchive::run_private(gpg_call({"--status-fd", "1", "--decrypt", "--output",
                                                       archive.string(), "--", bundle.string()})));
  Result<std::string> bytes = fs::read_file(archive);
  static_cast<void>(fs::remove_path(archive));
  if (!gpg.ok()) {
    return Error("gpg decryption failed");
  }
  if (gpg.out.find("[GNUPG:] DECRYPTION_OKAY") == std::string::npos) {
    return Error("the bundle is not encrypted").wrap("gpg decryption failed");
  }
  KESTL_TRY(bytes);
  return Decrypted{std::move(*bytes), recipients_in(gpg.out)};
}

// Refuses to encrypt for a key the bundle was not encrypted to: the machines that open it now
// could not open it afterwards. A bundle made with a passphrase has no recipients to compare.
Result<void> check_same_key(const std::vector<std::string>& recipients, std::string_view key) {
  if (recipients.empty()) {
    return {};
  }
  KESTL_TRY_ASSIGN(const std::vector<std::string> ids, key_ids_of(key));
  const bool same = std::any_of(recipients.begin(), recipients.end(), [&](const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  });
  if (same) {
    return {};
  }
  return Error("The bundle is encrypted for " + joined(recipients) + ", not for [crypto].gpg_key " +
               std::string(key) +
               ": nothing was changed. To encrypt for this key from now on, run kestl secret "
               "encrypt");
}

// The key for asymmetric encryption when none is configured: the only one, or the one chosen
// from the list.
Result<GpgKey> choose_key() {
  KESTL_TRY_ASSIGN(std::vector<GpgKey> keys, list_secret_keys());
  if (keys.empty()) {
    return Error(
        "No GPG secret keys found.\nCreate one with: gpg --gen-key\nThen set [crypto].gpg_key in "
        "config.toml");
  }
  if (keys.size() == 1) {
    ui::print_info("Using GPG key: " + keys.front().uid + " (" + keys.front().key_id + ")");
    return std::move(keys.front());
  }
  std::vector<std::string> items;
  for (const GpgKey& key : keys) {
    items.push_back(key.uid + " (" + key.key_id + ")");
  }
  ui::write_out("\n");
  KESTL_TRY_ASSIGN(const std::size_t chosen, ui::select_item("Select GPG key to use", items));
  return std::move(keys[chosen]);
}

// The gpg options that encrypt as the configuration says, and the error of a gpg that fails.
struct Encryption {
  std::vector<std::string> options;
  std::string failure;
  std::string key;  // the recipient; empty with a passphrase
};

Result<Encryption> encryption_for(const repo::Config::Crypto& crypto) {
  if (crypto.mode == repo::CryptoMode::symmetric) {
    return Encryption{
        {"--symmetric", "--cipher-algo", "AES256"}, "gpg symmetric encryption failed", ""};
  }
  std::string key = crypto.gpg_key;
  if (key.empty()) {
    KESTL_TRY_ASSIGN(const GpgKey chosen, choose_key());
    KESTL_TRY(save_gpg_key(chosen.key_id));
    key = chosen.key_id;
  }
  return Encryption{{"--recipient", key, "--encrypt"},
                    "gpg asymmetric encryption failed for recipient: " + key,
                    key};
}

// Encrypts `archive` into the bundle. gpg writes a temporary file beside it, which replaces the
// bundle only once gpg has succeeded: an interrupted run leaves the old bundle whole.
Result<void> encrypt_archive(const stdfs::path& bundle, const std::string& archive,
                             const Encryption& encryption, const PlainArchive& plain) {
  const stdfs::path input = plain.file(PlainArchive::k_to_encrypt);
  KESTL_TRY(fs::write_private(input, archive, 0600));
  KESTL_TRY(fs::create_directories(bundle.parent_path()));
  return fs::replace_from(bundle, [&](const stdfs::path& temp) -> Result<void> {
    std::vector<std::string> options = encryption.options;
    options.insert(options.end(), {"--output", temp.string(), "--", input.string()});
    const Result<process::ProcessResult> gpg =
        PlainArchive::run_private(gpg_call(std::move(options)));
    static_cast<void>(fs::remove_path(input));
    KESTL_TRY(gpg);
    if (!gpg->ok()) {
      return Error(encryption.failure);
    }
    return {};
  });
}

// Refuses a control directory or bundle that is a symbolic link: writing through it would put
// the bundle wherever a cloned repository wants.
Result<bool> bundle_exists(const stdfs::path& bundle) {
  fs::FileKind kind = fs::FileKind::missing;
  for (const stdfs::path& path : {bundle.parent_path(), bundle}) {
    KESTL_TRY_ASSIGN(kind, fs::kind_of(path));
    if (kind == fs::FileKind::symlink) {
      return Error("Refusing to use " + text::display_path(path) + ": it is a symbolic link");
    }
  }
  return kind != fs::FileKind::missing;  // the bundle's, looked at last
}

std::string bundle_digest(const stdfs::path& bundle) {
  const Result<std::string> bytes = fs::read_file(bundle);
  return bytes ? sha256::hex_digest(*bytes) : std::string();
}

// Whether `path` lies in HOME or the repository once its links are resolved, as far as it exists.
bool stays_inside(const stdfs::path& path, const repo::Repo& repo) {
  stdfs::path existing = path;
  while (!fs::exists(existing) && existing.has_parent_path() && existing != existing.root_path()) {
    existing = existing.parent_path();
  }
  const std::optional<stdfs::path> real = fs::canonical_path(existing);
  const stdfs::path home = fs::canonical_path(repo.home).value_or(repo.home);
  const stdfs::path root = fs::canonical_path(repo.root).value_or(repo.root);
  return real && (repo::is_inside_home(*real, home) || repo::is_inside_home(*real, root));
}

// Where a bundled file for HOME's `rel` is written: through a link kestl made into the
// repository to the stored file, so that the link stays; else at the HOME path itself.
stdfs::path write_target(const repo::Repo& repo, const std::string& rel) {
  stdfs::path home_path = repo.home / rel;
  fs::LinkBuffer buffer;
  if (const std::optional<std::string_view> target = fs::read_link(home_path.c_str(), buffer)) {
    stdfs::path stored = stdfs::path(*target).lexically_normal();
    if (stored.is_absolute() && repo::is_inside_home(stored, repo.root) &&
        !fs::link_on_way(repo.root, *repo::home_relative(stored, repo.root))) {
      return stored;
    }
  }
  return home_path;
}

// Makes `dir` and its missing parents, each new one with the permission bits `mode`: the
// directories a secret comes with are the user's alone unless the bundle says otherwise.
Result<void> make_directories(const stdfs::path& dir, unsigned mode) {
  std::vector<stdfs::path> missing;
  for (stdfs::path at = dir; !fs::exists(at) && at.has_relative_path(); at = at.parent_path()) {
    missing.push_back(at);
  }
  for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
    if (::mkdir(made->c_str(), 0700) != 0 || ::chmod(made->c_str(), mode & 07777) != 0) {
      return Error::from_errno(errno, text::display_path(*made));
    }
  }
  return {};
}

// One listed entry as HOME and the bundle hold it, and which of them the result takes.
struct EntryState {
  std::string entry;
  std::optional<Files> local;
  std::optional<Files> bundled;
  bool take_bundled = false;  // else this machine's
  bool conflict = false;      // changed on both sides since the record
};

class Reconciler {
 public:
  Reconciler(const repo::Repo& repo, std::vector<std::string> entries, Winner winner,
             bool always_encrypt = false)
      : repo_(repo),
        entries_(std::move(entries)),
        winner_(winner),
        always_encrypt_(always_encrypt),
        bundle_(repo::bundle_path(repo.root)),
        state_(secrets_state_path(repo.home)) {}

  // Reconciles: says whether it encrypted the bundle, wrote its files into HOME, or neither.
  Result<Refresh> run() {
    KESTL_TRY(repo::check_entries(entries_));
    KESTL_TRY_ASSIGN(const bool bundle_there, bundle_exists(bundle_));
    record_ = load_record(state_, repo_.root);
    KESTL_TRY_ASSIGN(const bool worth_running, worth_reconciling(bundle_there));
    if (!worth_running) {
      return Refresh::nothing;
    }
    KESTL_TRY_ASSIGN(salt_, salt_to_use());
    KESTL_TRY(plain_.open());
    KESTL_TRY_ASSIGN(const std::optional<Decrypted> opened, open_bundle(bundle_there));
    if (!opened) {
      return Refresh::nothing;
    }
    std::vector<TarMember> members;
    if (bundle_there) {
      KESTL_TRY_ASSIGN(members, read_tar(opened->archive));
    }
    if (winner_ == Winner::bundle) {
      say_left_out(members);
    }
    KESTL_TRY_ASSIGN(std::vector<EntryState> states, decide(members));
    return write_results(states, members, bundle_there, opened->recipients);
  }

 private:
  // Whether to go on at all: a sync leaves alone what cannot have changed and, without gpg, what
  // has. The bundle must be there for it to win.
  Result<bool> worth_reconciling(bool bundle_there) {
    if (winner_ == Winner::nobody && !worth_a_look(bundle_there)) {
      return false;
    }
    if (winner_ == Winner::nobody && !gpg_available()) {
      ui::print_warning("gpg not found in PATH: the secrets were not brought up to date");
      return false;
    }
    if (winner_ == Winner::bundle && !bundle_there) {
      return Error("No encrypted bundle found: " + text::display_path(bundle_));
    }
    return true;
  }

  // The record's salt, so that digests compare with the recorded ones; a new one without a record.
  Result<std::string> salt_to_use() const {
    if (record_) {
      return record_->salt;
    }
    return new_salt();
  }

  // The bundle decrypted, empty when there is none. Nothing when a sync goes on without it: it
  // changed on another machine and does not open here.
  Result<std::optional<Decrypted>> open_bundle(bool bundle_there) {
    if (!bundle_there) {
      return std::optional(Decrypted{});
    }
    Result<Decrypted> decrypted = decrypt_archive(bundle_, plain_);
    if (decrypted) {
      return std::optional(std::move(*decrypted));
    }
    if (winner_ == Winner::nobody && !changed_here_) {
      ui::print_warning(
          "The bundle changed on another machine and could not be decrypted here; the push "
          "goes on with it as it is. Run kestl secret decrypt to take its files.");
      return std::nullopt;
    }
    if (winner_ != Winner::bundle) {
      return std::move(decrypted).error().wrap(
          "The passphrase or key in use does not open the bundle " + text::display_path(bundle_) +
          ": nothing was changed");
    }
    return std::move(decrypted).error();
  }

  // Writes what the bundle wins into HOME, encrypts the bundle anew when it must, and records the
  // outcome.
  Result<Refresh> write_results(const std::vector<EntryState>& states,
                                const std::vector<TarMember>& members, bool bundle_there,
                                const std::vector<std::string>& recipients) {
    const bool encrypt =
        winner_ != Winner::bundle && needs_encryption(states, members, bundle_there);
    std::optional<Encryption> encryption;
    if (encrypt) {
      KESTL_TRY_ASSIGN(encryption, encryption_to_use(recipients));
    }
    KESTL_TRY(place_bundled(states));
    if (encrypt) {
      KESTL_TRY(encrypt_archive(bundle_, write_tar(chosen_files(states)), *encryption, plain_));
    }
    KESTL_TRY(save(states, encrypt));
    if (!rows_.empty()) {
      ui::print_action_table(rows_, false);
    }
    return encrypt ? Refresh::encrypted : (placed_ ? Refresh::decrypted : Refresh::nothing);
  }

  // The configured encryption. Unless told to encrypt anyway, a key must be the one the bundle
  // was encrypted to.
  Result<Encryption> encryption_to_use(const std::vector<std::string>& recipients) const {
    KESTL_TRY_ASSIGN(Encryption encryption, encryption_for(repo_.config.crypto));
    if (!always_encrypt_ && !encryption.key.empty()) {
      KESTL_TRY(check_same_key(recipients, encryption.key));
    }
    return encryption;
  }

  // The files of the version each entry takes.
  static Files chosen_files(const std::vector<EntryState>& states) {
    Files chosen;
    for (const EntryState& state : states) {
      const Files& files = state.take_bundled || !state.local ? *state.bundled : *state.local;
      chosen.insert(chosen.end(), files.begin(), files.end());
    }
    return chosen;
  }

  // For a sync: whether anything may have changed since the record, found without gpg. Notes
  // whether a listed file changed here.
  bool worth_a_look(bool bundle_there) {
    if (!bundle_there) {
      return false;
    }
    if (!record_) {
      const bool any_here = std::any_of(entries_.begin(), entries_.end(),
                                        [&](const auto& e) { return fs::exists(repo_.home / e); });
      if (any_here) {
        ui::print_info(
            "Secrets not re-encrypted: this machine has not encrypted or decrypted the bundle "
            "yet. Run kestl secret encrypt to share this machine's versions, or kestl secret "
            "decrypt to take the bundle's.");
      }
      return false;
    }
    changed_here_ = std::any_of(entries_.begin(), entries_.end(), [&](const std::string& entry) {
      const std::optional<Files> local = collect_entry(repo_.home, repo_.root, entry);
      return local && tree_digest(*local, record_->salt) != recorded(entry);
    });
    return changed_here_ || bundle_digest(bundle_) != record_->bundle;
  }

  // Names the bundle's members that decryption leaves out: not below a listed entry, or neither a
  // plain file nor a directory.
  void say_left_out(const std::vector<TarMember>& members) const {
    std::vector<std::string> names;
    for (const TarMember& member : members) {
      const bool listed = std::any_of(entries_.begin(), entries_.end(), [&](const auto& entry) {
        return repo::path_starts_with(member.name, entry);
      });
      if (!listed || member.type == TarMember::Type::other || !repo::check_entries({member.name})) {
        names.push_back(member.name);
      }
    }
    if (!names.empty()) {
      ui::print_warning("Left out " + std::to_string(names.size()) +
                        " member(s) of the bundle that are not listed plain files or "
                        "directories: " +
                        joined(names));
    }
  }

  std::optional<std::string> recorded(const std::string& entry) const {
    if (!record_) {
      return std::nullopt;
    }
    const auto known = record_->files.find(entry);
    return known == record_->files.end() ? std::nullopt : std::optional(known->second);
  }

  Result<std::vector<EntryState>> decide(const std::vector<TarMember>& members) const {
    std::vector<EntryState> states;
    std::vector<std::string> conflicts;
    std::vector<std::string> nowhere;
    for (const std::string& entry : entries_) {
      EntryState state{.entry = entry,
                       .local = collect_entry(repo_.home, repo_.root, entry),
                       .bundled = entry_in(members, entry)};
      if (!state.local && !state.bundled) {
        nowhere.push_back(entry);
        continue;
      }
      if (state.local && state.bundled) {
        const std::string local = tree_digest(*state.local, salt_);
        const std::string bundled = tree_digest(*state.bundled, salt_);
        const std::optional<std::string> base = recorded(entry);
        if (local != bundled) {
          const bool local_unchanged = base && *base == local;
          const bool bundle_unchanged = base && *base == bundled;
          state.conflict = !local_unchanged && !bundle_unchanged;
          state.take_bundled = winner_ == Winner::bundle || local_unchanged;
          if (state.conflict) {
            conflicts.push_back(entry);
          }
        }
      } else {
        state.take_bundled = !state.local;
      }
      states.push_back(std::move(state));
    }
    if (winner_ == Winner::nobody && !conflicts.empty()) {
      return Error("Secrets changed both here and on another machine: " + joined(conflicts) +
                   "\nNothing was pushed. Choose which versions to keep, then run kestl sync "
                   "again:\n  kestl secret decrypt   keep the bundle's (this machine's go to the "
                   "trash)\n  kestl secret encrypt   keep this machine's (the bundle's go to the "
                   "trash)");
    }
    if (!nowhere.empty() && winner_ != Winner::bundle) {
      return Error("Listed in .kestl/encrypted-items but neither in HOME nor in the bundle: " +
                   joined(nowhere) +
                   "\nPut the file back in HOME, or unlist it with kestl secret rm <file>");
    }
    return states;
  }

  // Whether the bundle must be made anew: it is missing, this machine's version of an entry
  // differs from it, or it holds members of entries no longer listed.
  bool needs_encryption(const std::vector<EntryState>& states,
                        const std::vector<TarMember>& members, bool bundle_there) const {
    if (!bundle_there || always_encrypt_) {
      return true;
    }
    for (const EntryState& state : states) {
      if (!state.take_bundled && (!state.bundled || tree_digest(*state.local, salt_) !=
                                                        tree_digest(*state.bundled, salt_))) {
        return true;
      }
    }
    return std::any_of(members.begin(), members.end(), [&](const TarMember& member) {
      return std::none_of(entries_.begin(), entries_.end(), [&](const std::string& entry) {
        return repo::path_starts_with(member.name, entry);
      });
    });
  }

  // Writes what the bundle wins into HOME, and keeps the bundle's version of a conflict this
  // machine wins in the trash.
  Result<void> place_bundled(const std::vector<EntryState>& states) {
    for (const EntryState& state : states) {
      if (writes_home(state)) {
        KESTL_TRY(place_all(*state.bundled));
      } else if (state.conflict && state.bundled) {
        KESTL_TRY(trash_bundled_versions(*state.bundled));
      }
    }
    return {};
  }

  // An entry missing here is written when the bundle wins, or in a sync when it is new to this
  // machine; one this machine had and removed stays removed.
  bool writes_home(const EntryState& state) const {
    return state.take_bundled && (state.local || winner_ == Winner::bundle ||
                                  (winner_ == Winner::nobody && !recorded(state.entry)));
  }

  Result<void> place_all(const Files& files) {
    for (const PlainFile& file : files) {
      KESTL_TRY(place(file));
    }
    return {};
  }

  Result<void> trash_bundled_versions(const Files& files) {
    for (const PlainFile& file : files) {
      KESTL_TRY(trash_bundled_version(file));
    }
    return {};
  }

  Result<void> place(const PlainFile& file) {
    const stdfs::path target = write_target(repo_, file.rel);
    if (!stays_inside(target.parent_path(), repo_)) {
      ui::print_warning("Left out " + text::escape_control(file.rel) +
                        ": its directory leads out of HOME");
      return {};
    }
    KESTL_TRY_ASSIGN(const fs::FileKind kind, fs::resolved_kind_of(target));
    if (file.directory) {
      return place_directory(target, kind, file.mode);
    }
    return place_file(target, kind, file);
  }

  // A directory at `target`, where a `kind` is now: anything but a directory goes to the trash.
  static Result<void> place_directory(const stdfs::path& target, fs::FileKind kind, unsigned mode) {
    if (kind == fs::FileKind::directory) {
      return {};
    }
    if (kind != fs::FileKind::missing) {
      KESTL_TRY(ui::move_to_trash(target));
    }
    return make_directories(target, mode);
  }

  // The file at `target`, where a `kind` is now: unless it is already there with these bytes,
  // what is there goes to the trash.
  Result<void> place_file(const stdfs::path& target, fs::FileKind kind, const PlainFile& file) {
    const bool there = kind != fs::FileKind::missing || fs::is_symlink(target);
    if (kind == fs::FileKind::regular && fs::read_file(target).value_or("") == file.data) {
      return {};
    }
    KESTL_TRY(make_directories(target.parent_path(), 0700));
    if (there) {
      KESTL_TRY(ui::move_to_trash(target));
    }
    KESTL_TRY(fs::write_private(target, file.data, file.mode));
    rows_.push_back({ui::done_label(there ? "Restored" + std::string(ui::k_trash_note)
                                          : std::string("Restored")),
                     text::escape_control(file.rel)});
    placed_ = true;
    return {};
  }

  // The bundle's version of a file this machine's version replaces, put into the trash under its
  // HOME place as "{name}.from-bundle", so that it can be got back.
  Result<void> trash_bundled_version(const PlainFile& file) {
    const stdfs::path home_path = repo_.home / file.rel;
    if (file.directory || !stays_inside(home_path.parent_path(), repo_) ||
        fs::read_file(home_path).value_or("") == file.data) {
      return {};
    }
    const stdfs::path copy = home_path.string() + ".from-bundle";
    if (fs::exists(copy) || fs::is_symlink(copy)) {
      return {};
    }
    KESTL_TRY(fs::write_private(copy, file.data, file.mode));
    KESTL_TRY(ui::move_to_trash(copy));
    rows_.push_back(
        {ui::done_label("Kept (bundle's moved to trash)"), text::escape_control(file.rel)});
    return {};
  }

  // Records what the bundle now holds. An entry it does not hold (listed, but never encrypted
  // since) is left out, so that the next sync finds it changed here and encrypts it.
  Result<void> save(const std::vector<EntryState>& states, bool encrypted) const {
    SecretsRecord record{.salt = salt_, .bundle = bundle_digest(bundle_), .files = {}};
    for (const EntryState& state : states) {
      if (!encrypted && !state.bundled) {
        continue;
      }
      const std::optional<Files> now = collect_entry(repo_.home, repo_.root, state.entry);
      const std::optional<Files>& kept = now ? now : state.bundled;
      if (kept) {
        record.files[state.entry] = tree_digest(*kept, salt_);
      }
    }
    return save_record(state_, repo_.root, record);
  }

  const repo::Repo& repo_;
  std::vector<std::string> entries_;
  Winner winner_;
  bool always_encrypt_;
  stdfs::path bundle_;
  stdfs::path state_;
  std::optional<SecretsRecord> record_;
  std::string salt_;
  PlainArchive plain_;
  std::vector<ui::ActionRow> rows_;
  bool placed_ = false;
  bool changed_here_ = false;
};

}  // namespace

Result<void> encrypt_bundle(const repo::Repo& repo, const std::vector<std::string>& entries,
                            bool always) {
  if (entries.empty()) {
    return Error("No files listed in .kestl/encrypted-items");
  }
  KESTL_TRY(Reconciler(repo, entries, Winner::this_machine, always).run());
  return {};
}

Result<void> decrypt_bundle(const repo::Repo& repo) {
  KESTL_TRY_ASSIGN(const std::vector<std::string> entries,
                   repo::read_encrypted_items(repo::encrypted_items_path(repo.root)));
  KESTL_TRY(Reconciler(repo, entries, Winner::bundle).run());
  return {};
}

Result<Refresh> refresh_before_push(const repo::Repo& repo) {
  KESTL_TRY_ASSIGN(const std::vector<std::string> entries,
                   repo::read_encrypted_items(repo::encrypted_items_path(repo.root)));
  if (entries.empty()) {
    return Refresh::nothing;
  }
  return Reconciler(repo, entries, Winner::nobody).run();
}

Result<void> save_gpg_key(std::string_view key_id) {
  KESTL_TRY_ASSIGN(repo::Config config, repo::load_config());
  config.crypto.gpg_key = std::string(key_id);
  KESTL_TRY(repo::save_config(config));
  ui::print_info("GPG key saved to config: " + std::string(key_id));
  return {};
}

}  // namespace kestl::crypto
