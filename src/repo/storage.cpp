#include "repo/storage.hpp"

#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::repo {

namespace stdfs = std::filesystem;

namespace {

// How a selector names the shared storage; the listings show it as "no profile".
constexpr std::string_view k_no_profile_selector = "no-profile";

}  // namespace

Storage Storage::no_profile() {
  return Storage(Kind::no_profile, std::string(k_no_profile_name));
}

Storage Storage::root() {
  return Storage(Kind::root, std::string(k_root_name));
}

Storage Storage::named(std::string_view name) {
  if (name == k_no_profile_name) {
    return no_profile();
  }
  if (name == k_root_name) {
    return root();
  }
  return Storage(Kind::profile, std::string(name));
}

Storage Storage::parse(std::string_view selector) {
  if (selector == k_no_profile_selector || selector == "no profile" || selector == "no_profile") {
    return no_profile();
  }
  return named(selector);
}

stdfs::path Storage::directory(const stdfs::path& root) const {
  switch (kind_) {
    case Kind::no_profile:
      return root / k_common_dir;
    case Kind::profile:
      return root / k_profiles_dir / name_;
    case Kind::root:
      break;
  }
  return root;
}

std::optional<stdfs::path> Storage::link_on_way(const stdfs::path& root) const {
  // directory() of an empty root is the storage's place relative to any root.
  return fs::link_on_way(root, directory(stdfs::path()));
}

Result<stdfs::path> Storage::directory_to_change(const stdfs::path& root) const {
  if (const auto link = link_on_way(root)) {
    return link_refused(root, *link);
  }
  return directory(root);
}

std::string Storage::prefix() const {
  switch (kind_) {
    case Kind::no_profile:
      return std::string(k_common_dir) + "/";
    case Kind::profile:
      return std::string(k_profiles_dir) + "/" + name_ + "/";
    case Kind::root:
      break;
  }
  return "";
}

std::string Storage::listing_name() const {
  return kind_ == Kind::no_profile ? "no profile" : text::display_path(name_);
}

std::string Storage::selector_name() const {
  return kind_ == Kind::no_profile ? std::string(k_no_profile_selector) : name_;
}

std::string Storage::display_path(const stdfs::path& rel) const {
  // The shared storage is shown under the name a selector gives it, not under its directory.
  return (kind_ == Kind::no_profile ? selector_name() + "/" : prefix()) + rel.string();
}

std::string link_refusal(const stdfs::path& root, const stdfs::path& link) {
  return text::display_path(link.lexically_relative(root)) +
         ": it is a symbolic link, and kestl never follows a link out of the repository.";
}

Error link_refused(const stdfs::path& root, const stdfs::path& link) {
  return Error("Cannot use " + link_refusal(root, link));
}

Result<void> check_reached_directly(const stdfs::path& root, const stdfs::path& path) {
  if (const auto link = fs::link_on_way(root, path.parent_path().lexically_relative(root))) {
    return link_refused(root, *link);
  }
  return {};
}

std::optional<LeadingStorage> leading_storage(std::span<const stdfs::path> names) {
  if (names.empty()) {
    return std::nullopt;
  }
  if (Storage first = Storage::parse(names[0].native());
      first.kind() == Storage::Kind::no_profile) {
    return LeadingStorage{std::move(first), 1};
  }
  if (names.size() >= 2 && names[0].native() == k_profiles_dir) {
    return LeadingStorage{Storage::parse(names[1].native()), 2};
  }
  return std::nullopt;
}

}  // namespace kestl::repo
