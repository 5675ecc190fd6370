// The directories a run replaces files in. The files of one directory come
// one after another, so its handle is kept for the next file, and what can
// differ only from one directory to another is asked once.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace quillet {

struct CachedDirectory {
  std::string path;
  std::unique_ptr<Directory> handle;
  DirectoryTraits traits;
  // What a new file gets from the directory (a default ACL, a security
  // label), learned from the first one made here.
  bool inheritance_known = false;
  bool inherits_attributes = false;
};

class DirectoryCache {
 public:
  explicit DirectoryCache(FileSystem& file_system) : file_system_(file_system) {}
  DirectoryCache(const DirectoryCache&) = delete;
  DirectoryCache& operator=(const DirectoryCache&) = delete;

  // The directory at `path`, opened and asked unless it is the last one.
  // The pointer lasts until the next call.
  int Open(const std::string& path, CachedDirectory** dir);
  // The same for a directory the search listed at `path`, below the one it
  // searched, named by `root` (its path with a trailing "/"): opened from
  // there one directory at a time, none of them through a link.
  int OpenBelow(const std::string& root, const std::string& path, CachedDirectory** dir);

 private:
  int Walk(const std::string& root, const std::string& path, std::unique_ptr<Directory>* handle);
  int Keep(const std::string& path, std::unique_ptr<Directory> handle, CachedDirectory** dir);

  FileSystem& file_system_;
  CachedDirectory last_;
};

}  // namespace quillet
