#include "directory_cache.h"

namespace quillet {

int DirectoryCache::Open(const std::string& path, Directory** dir) {
  if (last_.handle < 0 || last_.path != path) {
    int handle = -1;
    if (int err = platform_.OpenDirectory(path, &handle)) return err;
    return Keep(path, handle, dir);
  }
  *dir = &last_;
  return 0;
}

int DirectoryCache::OpenBelow(const std::string& root, const std::string& path, Directory** dir) {
  if (last_.handle < 0 || last_.path != path) {
    int handle = -1;
    if (int err = Walk(root, path, &handle)) return err;
    return Keep(path, handle, dir);
  }
  *dir = &last_;
  return 0;
}

int DirectoryCache::Walk(const std::string& root, const std::string& path, int* handle) {
  int at = -1;
  if (int err = platform_.OpenDirectory(root, &at)) return err;
  std::string rest = path.size() > root.size() ? path.substr(root.size()) : "";
  for (size_t start = 0; start < rest.size();) {
    size_t slash = rest.find('/', start);
    if (slash == std::string::npos) slash = rest.size();
    int sub = -1;
    int err = platform_.OpenSubdirectory(at, rest.substr(start, slash - start), &sub);
    platform_.Close(at);
    if (err != 0) return err;
    at = sub;
    start = slash + 1;
  }
  *handle = at;
  return 0;
}

// Asks what the directory open as `handle` is like, and keeps it for the
// next file.
int DirectoryCache::Keep(const std::string& path, int handle, Directory** dir) {
  Forget();
  Directory opened;
  opened.handle = handle;
  opened.path = path;
  if (int err = platform_.TraitsOf(opened.handle, &opened.traits)) {
    platform_.Close(opened.handle);
    return err;
  }
  last_ = std::move(opened);
  *dir = &last_;
  return 0;
}

void DirectoryCache::Forget() {
  if (last_.handle >= 0) platform_.Close(last_.handle);
  last_ = Directory();
}

}  // namespace quillet
