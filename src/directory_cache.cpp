#include "directory_cache.h"

namespace quillet {

int DirectoryCache::Open(const std::string& path, Directory** dir) {
  if (last_.handle < 0 || last_.path != path) {
    Forget();
    Directory opened;
    if (int err = platform_.OpenDirectory(path, &opened.handle)) return err;
    opened.path = path;
    if (int err = platform_.TraitsOf(opened.handle, &opened.traits)) {
      platform_.Close(opened.handle);
      return err;
    }
    last_ = std::move(opened);
  }
  *dir = &last_;
  return 0;
}

void DirectoryCache::Forget() {
  if (last_.handle >= 0) platform_.Close(last_.handle);
  last_ = Directory();
}

}  // namespace quillet
