#include "crypto/tar_reader.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/plain_tree.hpp"
#include "support/temp_dir.hpp"
#include "util/fs.hpp"
#include "util/process.hpp"

namespace kestl::crypto {
namespace {

namespace stdfs = std::filesystem;
using test::TempDir;
using test::write_file;

// What tar itself writes in `format` for the members of `dir`.
std::string archive_by_tar(const stdfs::path& dir, const std::string& format,
                           const std::vector<std::string>& names) {
  std::vector<std::string> argv = {"tar", "cf",         "-", "--format=" + format,
                                   "-C",  dir.string(), "--"};
  argv.insert(argv.end(), names.begin(), names.end());
  const Result<process::ProcessResult> tar = process::run({.argv = argv});
  EXPECT_TRUE(tar && tar->ok());
  return tar ? tar->out : std::string();
}

TEST(TarReader, ReadsWhatTarWritesInEachFormatLongNamesAndLinksIncluded) {
  TempDir dir;
  const std::string long_name = ".config/" + std::string(120, 'n') + "/token";
  write_file(dir.path() / ".ssh/id_ed25519", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
  write_file(dir.path() / long_name, "t");
  ASSERT_TRUE(fs::create_symlink("/etc/passwd", dir.path() / ".ssh/evil"));
  for (const std::string format : {"gnu", "posix", "ustar"}) {
    SCOPED_TRACE(format);
    const std::vector<std::string> names = format == "ustar"
                                               ? std::vector<std::string>{".ssh"}
                                               : std::vector<std::string>{".ssh", long_name};
    const std::string bytes = archive_by_tar(dir.path(), format, names);
    const Result<std::vector<TarMember>> members = read_tar(bytes);
    ASSERT_TRUE(members) << members.error().message();
    std::map<std::string, TarMember> by_name;
    for (const TarMember& member : *members) {
      by_name[member.name] = member;
    }
    EXPECT_EQ(by_name[".ssh"].type, TarMember::Type::directory);
    EXPECT_EQ(by_name[".ssh/id_ed25519"].type, TarMember::Type::file);
    EXPECT_EQ(by_name[".ssh/id_ed25519"].data, "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    EXPECT_EQ(by_name[".ssh/evil"].type, TarMember::Type::other);  // never extracted
    if (format != "ustar") {
      EXPECT_EQ(by_name[long_name].data, "t");
    }
  }
}

TEST(TarReader, WhatKestlWritesTarReadsBackAndDamageIsRefused) {
  const std::string long_rel = ".config/" + std::string(150, 'x');
  const std::vector<PlainFile> files = {{".ssh", true, 0700, ""},
                                        {".ssh/id", false, 0600, "key\n"},
                                        {long_rel, false, 0644, std::string(1000, 'z')}};
  const std::string bytes = write_tar(files);
  TempDir dir;
  write_file(dir.path() / "a.tar", bytes);
  const Result<process::ProcessResult> listed =
      process::run({.argv = {"tar", "tvf", (dir.path() / "a.tar").string()}});
  ASSERT_TRUE(listed && listed->ok()) << (listed ? listed->err : "");
  EXPECT_NE(listed->out.find("drwx------"), std::string::npos);
  EXPECT_NE(listed->out.find(long_rel), std::string::npos);

  const Result<std::vector<TarMember>> members = read_tar(bytes);
  ASSERT_TRUE(members);
  ASSERT_EQ(members->size(), 3U);
  EXPECT_EQ((*members)[1].data, "key\n");
  EXPECT_EQ((*members)[1].mode, 0600U);
  EXPECT_EQ((*members)[2].name, long_rel);
  EXPECT_EQ((*members)[2].data.size(), 1000U);

  std::string damaged = bytes;
  damaged[10] ^= 1;
  const Result<std::vector<TarMember>> refused = read_tar(damaged);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Damaged archive: header checksum mismatch at byte 0");
  EXPECT_FALSE(read_tar(bytes.substr(0, 3072 + 500)));  // the last file's data cut short
}

TEST(PlainTree, DigestIgnoresGatheringOrderAndModesButNotNamesOrBytes) {
  const std::vector<PlainFile> a = {{"d", true, 0700, ""},
                                    {"d/a-b", false, 0600, "1"},
                                    {"d/a", true, 0700, ""},
                                    {"d/a/x", false, 0600, "2"}};
  std::vector<PlainFile> b = {a[0], a[2], a[3], a[1]};
  b[1].mode = 0755;
  EXPECT_EQ(tree_digest(a, "salt"), tree_digest(b, "salt"));
  EXPECT_NE(tree_digest(a, "salt"), tree_digest(a, "pepper"));
  b[2].data = "3";
  EXPECT_NE(tree_digest(a, "salt"), tree_digest(b, "salt"));
  b[2] = {"d/a/y", false, 0600, "2"};
  EXPECT_NE(tree_digest(a, "salt"), tree_digest(b, "salt"));
}

}  // namespace
}  // namespace kestl::crypto
