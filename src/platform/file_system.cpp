#include "platform/file_system.h"

namespace quillet {

std::string PathIn(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() != '/') return dir + "/" + name;
  return dir + name;
}

}  // namespace quillet
