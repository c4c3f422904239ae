#include "crypto/bundle.hpp"

#include <utility>

#include "repo/encrypted_items.hpp"
#include "crypto/keys.hpp"
#include "crypto/plain_archive.hpp"
#include "repo/config.hpp"
#include "ui/print.hpp"
#include "ui/prompt.hpp"
#include "util/fs.hpp"
#include "util/process.hpp"
#include "util/text.hpp"

namespace kestl::crypto {
namespace {

namespace stdfs = std::filesystem;

// gpg and tar run with the terminal: gpg may ask for a passphrase there.
process::Invocation with_terminal(std::vector<std::string> argv) {
  return {.argv = std::move(argv),
          .input = process::Stdio::inherit,
          .output = process::Stdio::inherit,
          .errors = process::Stdio::inherit};
}

// Archives the entries, HOME-relative, into `archive`. A listed file that is a link kestl made
// into the repository is archived as the file it leads to (--dereference): the bundle must carry
// the secret itself, not a link to a copy git no longer tracks. "--" keeps every entry an entry.
Result<void> create_items_archive(const std::vector<std::string>& entries, const stdfs::path& home,
                                  const stdfs::path& archive) {
  std::vector<std::string> argv = {
      "tar", "cf", text::display_path(archive), "--dereference", "-C", text::display_path(home),
      "--"};
  argv.insert(argv.end(), entries.begin(), entries.end());
  KESTL_TRY_ASSIGN(const process::ProcessResult tar,
                   PlainArchive::run_private(with_terminal(std::move(argv))));
  if (!tar.ok()) {
    return Error("tar failed while creating archive");
  }
  return {};
}

// Archives the entries and has gpg encrypt the archive into the bundle with `gpg_options`
// (placed between "--batch --yes" and "--output"). `failure` is the error of a gpg that fails.
Result<void> encrypt_with(const stdfs::path& root, const std::vector<std::string>& entries,
                          const stdfs::path& home, std::vector<std::string> gpg_options,
                          std::string failure) {
  if (entries.empty()) {
    return Error("No files listed in .kestl/encrypted-items");
  }
  KESTL_TRY(repo::check_entries(entries));
  for (const std::string& entry : entries) {
    if (const stdfs::path path = home / entry; !fs::exists(path)) {
      return Error("File not found: " + text::display_path(path));
    }
  }
  KESTL_TRY(fs::create_directories(repo::bundle_path(root).parent_path()));
  PlainArchive archive;
  KESTL_TRY(archive.open("encrypt.tar"));
  KESTL_TRY(create_items_archive(entries, home, archive.path()));
  std::vector<std::string> argv = {"gpg", "--batch", "--yes"};
  argv.insert(argv.end(), gpg_options.begin(), gpg_options.end());
  argv.insert(argv.end(), {"--output", text::display_path(repo::bundle_path(root)),
                           text::display_path(archive.path())});
  KESTL_TRY_ASSIGN(const process::ProcessResult gpg,
                   PlainArchive::run_private(with_terminal(std::move(argv))));
  if (!gpg.ok()) {
    return Error(std::move(failure));
  }
  return {};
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

}  // namespace

Result<void> encrypt_symmetric(const stdfs::path& root, const std::vector<std::string>& entries,
                               const stdfs::path& home) {
  return encrypt_with(root, entries, home, {"--symmetric", "--cipher-algo", "AES256"},
                      "gpg symmetric encryption failed");
}

Result<void> encrypt_asymmetric(const stdfs::path& root, const std::vector<std::string>& entries,
                                const stdfs::path& home, std::string_view key) {
  if (key.empty()) {
    return Error(
        "No GPG key configured for asymmetric encryption. Set [crypto].gpg_key in config.toml");
  }
  return encrypt_with(root, entries, home, {"--recipient", std::string(key), "--encrypt"},
                      "gpg asymmetric encryption failed for recipient: " + std::string(key));
}

Result<void> encrypt_bundle(const repo::Repo& repo, const std::vector<std::string>& entries) {
  const repo::Config::Crypto& crypto = repo.config.crypto;
  if (crypto.mode == repo::CryptoMode::symmetric) {
    return encrypt_symmetric(repo.root, entries, repo.home);
  }
  if (!crypto.gpg_key.empty()) {
    return encrypt_asymmetric(repo.root, entries, repo.home, crypto.gpg_key);
  }
  KESTL_TRY_ASSIGN(const GpgKey key, choose_key());
  KESTL_TRY(save_gpg_key(key.key_id));
  return encrypt_asymmetric(repo.root, entries, repo.home, key.key_id);
}

Result<void> save_gpg_key(std::string_view key_id) {
  KESTL_TRY_ASSIGN(repo::Config config, repo::load_config());
  config.crypto.gpg_key = std::string(key_id);
  KESTL_TRY(repo::save_config(config));
  ui::print_info("GPG key saved to config: " + std::string(key_id));
  return {};
}

Result<void> decrypt_bundle(const stdfs::path& root, const stdfs::path& home) {
  const stdfs::path bundle = repo::bundle_path(root);
  if (!fs::exists(bundle)) {
    return Error("No encrypted bundle found: " + text::display_path(bundle));
  }
  PlainArchive archive;
  KESTL_TRY(archive.open("decrypt.tar"));
  const std::string archive_text = text::display_path(archive.path());
  KESTL_TRY_ASSIGN(
      const process::ProcessResult gpg,
      PlainArchive::run_private(with_terminal({"gpg", "--batch", "--yes", "--decrypt", "--output",
                                               archive_text, text::display_path(bundle)})));
  if (!gpg.ok()) {
    return Error("gpg decryption failed");
  }
  // Extracted files keep the modes they were archived with, under the user's own umask.
  KESTL_TRY_ASSIGN(
      const process::ProcessResult tar,
      process::run(with_terminal({"tar", "xf", archive_text, "-C", text::display_path(home)})));
  if (!tar.ok()) {
    return Error("tar extraction failed");
  }
  return {};
}

}  // namespace kestl::crypto
