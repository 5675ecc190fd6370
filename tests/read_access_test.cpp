// Whether the owner of a file could read an include: by the mode's owner,
// group and other bits, or by an access ACL, its mask included, as the
// system decides.
#include "read_access.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quillet {
namespace {

// One entry as stored, 8 bytes: a 2-byte tag, 2-byte permissions and a 4-byte id.
struct Entry {
  uint16_t tag;
  uint16_t perm;
  uint32_t id;
};

// An access ACL as the system stores it.
std::string Acl(const std::vector<Entry>& entries) {
  // A fixed four-byte header, then each entry's fields written low byte first. For example, id
  // 1000 (0x3E8) becomes E8 03 00 00.
  std::string bytes = {2, 0, 0, 0};
  auto put = [&bytes](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  for (const Entry& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  return bytes;
}

// Each tag is its own bit. Permissions use the rwx weights 4, 2 and 1, so in the rows 6 is rw, 4
// is r, 1 is search and 0 is nothing.
constexpr uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10,
                   kOther = 0x20;
// The id of entries that name no user or group.
constexpr uint32_t kNoId = 0xffffffff;

TEST(ReadAccess, AsTheSystemDecides) {
  struct Row {
    const char* name;
    Reader reader;
    unsigned mode;
    std::string acl;
    bool may;
  };
  // The include: owner 0, group 50.
  const Reader alice{1000, {1000}};
  const Reader in_group{1000, {1000, 50}};
  const Reader in_named_group{1000, {1000, 60}};
  // Cases to note: a reader who matches the group class is judged by it and never falls through to
  // the other bits (0604 and the named-group row). A named user entry counts only through the
  // mask, and a mask of 0 denies. Text that does not parse as an ACL denies even where the mode
  // alone would allow.
  const std::vector<Row> rows = {
      {"owner-only file", alice, 0600, "", false},
      {"world-readable file", alice, 0644, "", true},
      {"group-readable, reader in the group", in_group, 0640, "", true},
      {"group-readable, reader not in it", alice, 0640, "", false},
      {"group bits deny a member that other bits allow", in_group, 0604, "", false},
      {"root reads everything", Reader{0, {0}}, 0000, "", true},
      {"reader owns the include", Reader{0, {}}, 0400, "", true},
      {"ACL names the reader", alice, 0640,
       Acl({{kUserObj, 6, kNoId},
            {kUser, 4, 1000},
            {kGroupObj, 4, kNoId},
            {kMask, 4, kNoId},
            {kOther, 0, kNoId}}),
       true},
      {"ACL names the reader, the mask denies", alice, 0600,
       Acl({{kUserObj, 6, kNoId},
            {kUser, 4, 1000},
            {kGroupObj, 4, kNoId},
            {kMask, 0, kNoId},
            {kOther, 0, kNoId}}),
       false},
      {"ACL names the reader's group", in_named_group, 0640,
       Acl({{kUserObj, 6, kNoId},
            {kGroupObj, 0, kNoId},
            {kGroup, 4, 60},
            {kMask, 4, kNoId},
            {kOther, 0, kNoId}}),
       true},
      {"ACL: a matching group without read wins over other", in_named_group, 0604,
       Acl({{kUserObj, 6, kNoId},
            {kGroupObj, 0, kNoId},
            {kGroup, 0, 60},
            {kMask, 4, kNoId},
            {kOther, 4, kNoId}}),
       false},
      {"ACL: others", alice, 0604,
       Acl({{kUserObj, 6, kNoId}, {kGroupObj, 0, kNoId}, {kOther, 4, kNoId}}), true},
      {"ACL that cannot be read as one", alice, 0644, "junk", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Only owner, group and mode are set: the include is owned by 0 with group 50, and alice is
    // neither.
    FileStamp file;
    file.uid = 0;
    file.gid = 50;
    file.mode = row.mode;
    EXPECT_EQ(MayRead(row.reader, file, row.acl), row.may);
  }
}

// A directory on the way to an include: its search (x) permission counts.
TEST(ReadAccess, SearchingADirectory) {
  struct Row {
    const char* name;
    unsigned mode;
    std::string acl;
    bool may;
  };
  const Reader alice{1000, {1000}};
  // Only the x bit decides: 0744 lets others read but not search. In the ACL row the named user's
  // 1 passes because the mask 5 includes search.
  const std::vector<Row> rows = {
      {"root's private directory", 0700, "", false},
      {"a directory others may search", 0711, "", true},
      {"readable but not searchable", 0744, "", false},
      {"ACL lets the reader search", 0750,
       Acl({{kUserObj, 7, kNoId},
            {kUser, 1, 1000},
            {kGroupObj, 5, kNoId},
            {kMask, 5, kNoId},
            {kOther, 0, kNoId}}),
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FileStamp dir;
    dir.uid = 0;
    dir.gid = 50;
    dir.mode = row.mode;
    EXPECT_EQ(MaySearch(alice, dir, row.acl), row.may);
  }
}

}  // namespace
}  // namespace quillet
