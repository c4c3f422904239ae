#include "link/primitives.hpp"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "repo/paths.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace kestl::link {
namespace {

namespace stdfs = std::filesystem;

// The next name component of `rest` (empty and "." components skipped), consumed from its front.
std::string_view next_component(std::string_view& rest) {
  for (;;) {
    while (!rest.empty() && rest.front() == '/') {
      rest.remove_prefix(1);
    }
    const std::size_t end = std::min(rest.find('/'), rest.size());
    const std::string_view name = rest.substr(0, end);
    rest.remove_prefix(end);
    if (name != ".") {
      return name;
    }
  }
}

// Component comparison on the texts themselves: this runs once per managed file in apply and
// status, where building std::filesystem::path components would dominate.
bool same_components(std::string_view a, std::string_view b) {
  if (a.starts_with('/') != b.starts_with('/')) {
    return false;
  }
  for (;;) {
    const std::string_view x = next_component(a);
    const std::string_view y = next_component(b);
    if (x != y) {
      return false;
    }
    if (x.empty()) {
      return true;
    }
  }
}

// The absolute, lexically normalised path a link's content names.
stdfs::path resolve_content(const stdfs::path& link, std::string_view content) {
  stdfs::path target = std::string(content);
  if (!target.is_absolute() && link.has_parent_path()) {
    target = link.parent_path() / target;
  }
  return repo::normalize_path(target);
}

// Whether an absolute text has no ".." component, so that its components are already those of
// its normalised form once empty and "." components are skipped.
bool is_plain_absolute(std::string_view text) {
  if (!text.starts_with('/')) {
    return false;
  }
  for (std::string_view rest = text;;) {
    const std::string_view name = next_component(rest);
    if (name.empty()) {
      return true;
    }
    if (name == "..") {
      return false;
    }
  }
}

// link_points_to for a link whose content has been read. Links the program made hold exactly the
// source, and other plain absolute contents are compared as text; building and normalising paths
// for every managed file would cost more than the system calls.
bool content_points_to(std::string_view link, std::string_view content, std::string_view expected) {
  if (content == expected || (is_plain_absolute(content) && same_components(content, expected))) {
    return true;
  }
  const stdfs::path target = resolve_content(std::string(link), content);
  if (same_components(target.native(), expected)) {
    return true;
  }
  const auto real_target = fs::canonical_path(target);
  const auto real_expected = fs::canonical_path(stdfs::path(expected));
  return real_target && real_expected &&
         same_components(real_target->native(), real_expected->native());
}

}  // namespace

std::optional<stdfs::path> resolve_link_target(const stdfs::path& link) {
  fs::LinkBuffer buffer;
  const auto content = fs::read_link(link.c_str(), buffer);
  if (!content) {
    return std::nullopt;
  }
  return resolve_content(link, *content);
}

bool link_points_to(const stdfs::path& link, const stdfs::path& expected) {
  fs::LinkBuffer buffer;
  const auto content = fs::read_link(link.c_str(), buffer);
  return content && content_points_to(link.native(), *content, expected.native());
}

bool link_points_exactly_to(const stdfs::path& link, const stdfs::path& expected) {
  const auto target = resolve_link_target(link);
  return target && same_components(target->native(), expected.native());
}

std::string join_home(const stdfs::path& home, std::string_view rel) {
  std::string home_path = home.native();
  if (!home_path.ends_with('/')) {
    home_path += '/';
  }
  home_path += rel;
  return home_path;
}

LinkState link_state(const stdfs::path& home, std::string_view rel, std::string_view source) {
  const std::string home_path = join_home(home, rel);
  // readlink alone answers what lstat would: it reads a link, fails with EINVAL for anything
  // else that exists, and otherwise fails as lstat does. One system call per linked file.
  fs::LinkBuffer buffer;
  const auto content = fs::read_link(home_path.c_str(), buffer);
  if (!content) {
    return errno == EINVAL ? LinkState::not_a_symlink : LinkState::missing_link;
  }
  return content_points_to(home_path, *content, source) ? LinkState::linked
                                                        : LinkState::broken_symlink;
}

std::string_view to_string(LinkState state) {
  switch (state) {
    case LinkState::linked:
      return "linked";
    case LinkState::missing_link:
      return "missing_link";
    case LinkState::broken_symlink:
      return "broken_symlink";
    case LinkState::not_a_symlink:
      return "not_a_symlink";
  }
  return "";
}

void prune_empty_parents(const stdfs::path& root, const stdfs::path& rel) {
  const stdfs::path base = repo::normalize_path(root);
  stdfs::path dir = repo::normalize_path(base / rel).parent_path();
  // Only directories strictly inside the root are candidates, whatever `rel` holds.
  for (;;) {
    const auto inside = repo::home_relative(dir, base);
    if (!inside || inside->empty() || !dir.has_parent_path() || !fs::remove_empty_directory(dir)) {
      return;
    }
    dir = dir.parent_path();
  }
}

}  // namespace kestl::link
