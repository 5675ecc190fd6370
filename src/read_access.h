// Whether another user could read a file: the included text of a file goes
// only to a file whose owner could have read it, so that a run by root never
// hands one user's secret to another.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace quillet {

// A user as the system checks access for: the user and the groups.
struct Reader {
  unsigned uid = 0;
  std::vector<unsigned> groups;
};

// The name of a file's access ACL among its attributes.
constexpr const char* kAccessAclAttribute = "system.posix_acl_access";

// True when `reader` may read a file of this owner, group and mode, and this
// access ACL ("" for a file without one), as the system would decide; an
// ACL that cannot be read as one gives no right.
bool MayRead(const Reader& reader, const FileStamp& file, const std::string& acl);
// The same for passing through a directory (its search permission).
bool MaySearch(const Reader& reader, const FileStamp& dir, const std::string& acl);

// The readers a run meets, the groups of each asked once.
class ReaderCache {
 public:
  explicit ReaderCache(FileSystem& file_system) : file_system_(file_system) {}
  // The owner `uid` as a reader; nullptr when that is the run's own user,
  // who may read what the run reads.
  const Reader* ForOwner(unsigned uid);

 private:
  FileSystem& file_system_;
  std::map<unsigned, Reader> readers_;
};

// Why `owner`, the owner of the file being completed, may not have the
// bytes of the include open as `file`: the owner may not read it, or may not
// search a directory on the way to it; "" when the owner may.
std::string IncludeRefusal(FileSystem& file_system, InputFile& file, const Reader& owner);

}  // namespace quillet
