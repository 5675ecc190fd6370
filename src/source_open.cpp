#include "source_open.h"

#include <algorithm>
#include <cerrno>

namespace quillet {
namespace {

// The part of `path` before its name, "/" included.
std::string DirectoryPrefix(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// A link or something else where a directory or a regular file was listed.
bool NoLongerThere(int err) { return err == ELOOP || err == ENOTDIR || err == kNotRegularFile; }

BeginFailure OpenListed(DirectoryCache& dirs, const std::string& path,
                        const std::string& listed_root, OpenedSource* opened) {
  std::string dir_path;
  SplitPath(path, &dir_path, &opened->name);
  opened->prefix = DirectoryPrefix(path);
  int err = dirs.OpenBelow(listed_root, dir_path, &opened->dir);
  if (err == 0) err = opened->dir->handle->OpenSource(opened->name, &opened->file);
  if (NoLongerThere(err)) return {err, false, true};
  return {err, err == ENOENT && opened->dir == nullptr};
}

BeginFailure OpenNamed(FileSystem& file_system, DirectoryCache& dirs, const std::string& path,
                       OpenedSource* opened) {
  std::string dir_path;
  SplitPath(path, &dir_path, &opened->name);
  opened->prefix = DirectoryPrefix(path);
  if (int err = dirs.Open(dir_path, &opened->dir)) return {err, err == ENOENT};
  int err = opened->dir->handle->OpenSource(opened->name, &opened->file);
  if (err == ELOOP) {
    // A link stays a link: the file it leads to is rewritten, beside itself.
    std::string target;
    if (int link_err = file_system.ResolveLinks(path, &target)) return {link_err, false};
    SplitPath(target, &dir_path, &opened->name);
    opened->prefix = DirectoryPrefix(target);
    if (int dir_err = dirs.Open(dir_path, &opened->dir)) return {dir_err, dir_err == ENOENT};
    err = opened->dir->handle->OpenSource(opened->name, &opened->file);
  }
  // Named as a regular file a moment ago, it is something else now.
  if (err == kNotRegularFile) return {err, false, true};
  return {err, false};
}

}  // namespace

void SplitPath(const std::string& path, std::string* dir, std::string* name) {
  size_t slash = path.rfind('/');
  *dir = slash == std::string::npos ? "." : path.substr(0, std::max<size_t>(slash, 1));
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

BeginFailure OpenSourceFile(FileSystem& file_system, DirectoryCache& dirs, const std::string& path,
                            const std::string& listed_root, OpenedSource* opened) {
  *opened = OpenedSource();
  if (!listed_root.empty() && path.starts_with(listed_root)) {
    return OpenListed(dirs, path, listed_root, opened);
  }
  return OpenNamed(file_system, dirs, path, opened);
}

}  // namespace quillet
