// What every file system shares: a name in a directory as a path.
#include "platform/file_system.h"

namespace quillet {

std::string PathIn(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() != '/') return dir + "/" + name;
  return dir + name;
}

}  // namespace quillet
