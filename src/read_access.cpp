// Whether another user could read a file: bits, groups, ACL, directories.
#include "read_access.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace quillet {
namespace {

// The access ACL as the system stores it: a little-endian version 2 header,
// then entries of a tag, permission bits and an id.
constexpr uint32_t kAclVersion = 2;
constexpr uint16_t kUser = 0x02;
constexpr uint16_t kGroupObj = 0x04;
constexpr uint16_t kGroup = 0x08;
constexpr uint16_t kMask = 0x10;
constexpr uint16_t kOther = 0x20;
constexpr unsigned kRead = 4;
constexpr unsigned kSearch = 1;

struct AclEntry {
  uint16_t tag;
  uint16_t perm;
  uint32_t id;
};

uint32_t LittleEndian(const std::string& bytes, size_t at, size_t size) {
  uint32_t value = 0;
  for (size_t i = size; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

bool ParseAcl(const std::string& acl, std::vector<AclEntry>* entries) {
  if (acl.size() < 4 || (acl.size() - 4) % 8 != 0 || LittleEndian(acl, 0, 4) != kAclVersion) {
    return false;
  }
  for (size_t at = 4; at < acl.size(); at += 8) {
    entries->push_back({static_cast<uint16_t>(LittleEndian(acl, at, 2)),
                        static_cast<uint16_t>(LittleEndian(acl, at + 2, 2)),
                        LittleEndian(acl, at + 4, 4)});
  }
  return true;
}

bool InGroup(const Reader& reader, unsigned gid) {
  return std::find(reader.groups.begin(), reader.groups.end(), gid) != reader.groups.end();
}

bool MayByBits(const Reader& reader, const FileStamp& file, unsigned want) {
  if (reader.uid == file.uid) return (file.mode & (want << 6)) != 0;
  if (InGroup(reader, file.gid)) return (file.mode & (want << 3)) != 0;
  return (file.mode & want) != 0;
}

// The order the system checks an ACL in: the owner (by the mode's owner bits,
// which are the owner's entry), a named user, any
// matching group (the mask limiting both named entries and groups), others.
bool MayByAcl(const Reader& reader, const FileStamp& file, const std::vector<AclEntry>& entries,
              unsigned want) {
  unsigned mask = 07;
  for (const AclEntry& e : entries) {
    if (e.tag == kMask) mask = e.perm;
  }
  if (reader.uid == file.uid) return (file.mode & (want << 6)) != 0;
  for (const AclEntry& e : entries) {
    if (e.tag == kUser && e.id == reader.uid) return (e.perm & mask & want) != 0;
  }
  bool group_matched = false;
  for (const AclEntry& e : entries) {
    bool matches = (e.tag == kGroupObj && InGroup(reader, file.gid)) ||
                   (e.tag == kGroup && InGroup(reader, e.id));
    if (!matches) continue;
    if ((e.perm & mask & want) != 0) return true;
    group_matched = true;
  }
  if (group_matched) return false;
  for (const AclEntry& e : entries) {
    if (e.tag == kOther) return (e.perm & want) != 0;
  }
  return false;
}

bool May(const Reader& reader, const FileStamp& file, const std::string& acl, unsigned want) {
  // Root reads every file and searches every directory.
  if (reader.uid == 0) return true;
  if (acl.empty()) return MayByBits(reader, file, want);
  std::vector<AclEntry> entries;
  if (!ParseAcl(acl, &entries)) return false;
  return MayByAcl(reader, file, entries, want);
}

// The access ACL of what `fd` or `path` names, "" for none; false when it
// cannot be read.
bool AccessAclOf(int err, std::string* acl) {
  if (err == ENODATA || err == ENOTSUP || err == EOPNOTSUPP) acl->clear();
  return err == 0 || err == ENODATA || err == ENOTSUP || err == EOPNOTSUPP;
}

// Whether `reader` may pass every directory from the root down to the one
// that holds `path`.
bool MayReach(FileSystem& file_system, const Reader& reader, const std::string& path) {
  for (size_t slash = path.find('/'); slash != std::string::npos && slash + 1 < path.size();
       slash = path.find('/', slash + 1)) {
    std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    FileStamp stamp;
    std::string acl;
    if (file_system.StatPathStamp(dir, &stamp) != 0 ||
        !AccessAclOf(file_system.GetPathAttribute(dir, kAccessAclAttribute, &acl), &acl) ||
        !May(reader, stamp, acl, kSearch)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool MayRead(const Reader& reader, const FileStamp& file, const std::string& acl) {
  return May(reader, file, acl, kRead);
}

bool MaySearch(const Reader& reader, const FileStamp& dir, const std::string& acl) {
  return May(reader, dir, acl, kSearch);
}

const Reader* ReaderCache::ForOwner(unsigned uid) {
  if (uid == file_system_.UserId()) return nullptr;
  auto found = readers_.find(uid);
  if (found != readers_.end()) return &found->second;
  Reader reader;
  reader.uid = uid;
  // Groups that cannot be told give no right of a group.
  if (file_system_.GroupsOf(uid, &reader.groups) != 0) reader.groups.clear();
  return &readers_.emplace(uid, std::move(reader)).first->second;
}

std::string IncludeRefusal(FileSystem& file_system, InputFile& include, const Reader& owner) {
  FileStamp file;
  if (include.Stat(&file) != 0) return "its access could not be read";
  std::string acl;
  if (!AccessAclOf(include.GetAttribute(kAccessAclAttribute, &acl), &acl)) {
    return "its ACL could not be read";
  }
  std::string path;
  // The file itself, and the way to it: a file others may read inside a
  // directory they may not search is not theirs to read.
  if (MayRead(owner, file, acl) && include.ResolvedPath(&path) == 0 &&
      MayReach(file_system, owner, path)) {
    return "";
  }
  return "the file's owner may not read it";
}

}  // namespace quillet
