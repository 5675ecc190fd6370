// Opening a source file as named, or as listed without following links.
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

// The error of `path`'s opening; `dir_missing`: its directory, not the file,
// is missing.
std::optional<RunError> Failed(int err, const std::string& path, bool dir_missing = false) {
  if (err == 0) return std::nullopt;
  return FileError(kSiteSourceOpen, err, path, dir_missing);
}

std::optional<RunError> OpenListed(DirectoryCache& dirs, const std::string& path,
                                   const std::string& listed_root, OpenedSource* opened) {
  std::string dir_path;
  SplitPath(path, &dir_path, &opened->name);
  opened->prefix = DirectoryPrefix(path);
  int err = dirs.OpenBelow(listed_root, dir_path, &opened->dir);
  if (err == 0) err = opened->dir->handle->OpenSource(opened->name, &opened->file);
  if (NoLongerThere(err)) return Failed(kNotRegularFile, path);
  return Failed(err, path, err == ENOENT && opened->dir == nullptr);
}

std::optional<RunError> OpenNamed(FileSystem& file_system, DirectoryCache& dirs,
                                  const std::string& path, OpenedSource* opened) {
  std::string dir_path;
  SplitPath(path, &dir_path, &opened->name);
  opened->prefix = DirectoryPrefix(path);
  if (int err = dirs.Open(dir_path, &opened->dir)) return Failed(err, path, err == ENOENT);
  int err = opened->dir->handle->OpenSource(opened->name, &opened->file);
  if (err == ELOOP) {
    // A link stays a link: the file it leads to is rewritten, beside itself.
    std::string target;
    if (int link_err = file_system.ResolveLinks(path, &target)) return Failed(link_err, path);
    SplitPath(target, &dir_path, &opened->name);
    opened->prefix = DirectoryPrefix(target);
    if (int dir_err = dirs.Open(dir_path, &opened->dir)) {
      return Failed(dir_err, path, dir_err == ENOENT);
    }
    err = opened->dir->handle->OpenSource(opened->name, &opened->file);
  }
  // Named as a regular file a moment ago, it is something else now: passed
  // over as a listed one is.
  return Failed(err, path);
}

}  // namespace

void SplitPath(const std::string& path, std::string* dir, std::string* name) {
  size_t slash = path.rfind('/');
  *dir = slash == std::string::npos ? "." : path.substr(0, std::max<size_t>(slash, 1));
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<RunError> OpenSourceFile(FileSystem& file_system, DirectoryCache& dirs,
                                       const std::string& path, const std::string& listed_root,
                                       OpenedSource* opened) {
  *opened = OpenedSource();
  if (!listed_root.empty() && path.starts_with(listed_root)) {
    return OpenListed(dirs, path, listed_root, opened);
  }
  return OpenNamed(file_system, dirs, path, opened);
}

}  // namespace quillet
