// The directory kept open from one file of a run to the next.
#include "directory_cache.h"

#include <utility>

namespace quillet {

int DirectoryCache::Open(const std::string& path, CachedDirectory** dir) {
  // The last directory is reused only for the same path text and while its handle is held.
  if (last_.handle == nullptr || last_.path != path) {
    std::unique_ptr<Directory> handle;
    if (int err = file_system_.OpenDirectory(path, &handle)) return err;
    return Keep(path, std::move(handle), dir);
  }
  *dir = &last_;
  return 0;
}

int DirectoryCache::OpenBelow(const std::string& root, const std::string& path,
                              CachedDirectory** dir) {
  if (last_.handle == nullptr || last_.path != path) {
    std::unique_ptr<Directory> handle;
    if (int err = Walk(root, path, &handle)) return err;
    return Keep(path, std::move(handle), dir);
  }
  *dir = &last_;
  return 0;
}

int DirectoryCache::Walk(const std::string& root, const std::string& path,
                         std::unique_ptr<Directory>* handle) {
  std::unique_ptr<Directory> at;
  if (int err = file_system_.OpenDirectory(root, &at)) return err;
  // Only the part of `path` after `root` is walked, and a path equal to `root` gives the root
  // itself: for root "/src/" and path "/src/a/b", "a" then "b" are opened in turn.
  std::string rest = path.size() > root.size() ? path.substr(root.size()) : "";
  for (size_t start = 0; start < rest.size();) {
    size_t slash = rest.find('/', start);
    if (slash == std::string::npos) slash = rest.size();
    std::unique_ptr<Directory> sub;
    if (int err = at->OpenSubdirectory(rest.substr(start, slash - start), &sub)) return err;
    at = std::move(sub);
    start = slash + 1;
  }
  *handle = std::move(at);
  return 0;
}

// Asks what the directory open as `handle` is like, and keeps it for the
// next file.
int DirectoryCache::Keep(const std::string& path, std::unique_ptr<Directory> handle,
                         CachedDirectory** dir) {
  // last_ is cleared first, so a failing Traits leaves no directory cached and the next call opens
  // afresh.
  last_ = CachedDirectory();
  CachedDirectory opened;
  opened.path = path;
  if (int err = handle->Traits(&opened.traits)) return err;
  opened.handle = std::move(handle);
  last_ = std::move(opened);
  *dir = &last_;
  return 0;
}

}  // namespace quillet
