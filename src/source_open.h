// Opening a file to complete or compare. A file the user named is taken as
// the user named it: a symbolic link leads to the file it ends at. A file the
// search listed is still the regular file it was: every directory on the way
// from the searched directory is opened in its parent without following a
// link, and the file itself is no link, FIFO, device or directory, so that
// another user who swaps one in meanwhile sends no write elsewhere and no
// read into a wait.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "directory_cache.h"
#include "platform/file_system.h"
#include "run_error.h"

namespace quillet {

struct OpenedSource {
  CachedDirectory* dir = nullptr;  // lasts until the cache opens another
  std::string prefix;              // the directory as the run names it, with its "/"; "" for none
  std::string name;                // in `dir`
  std::unique_ptr<InputFile> file;
};

// `listed_root` is the text the search's paths start with, "" for a file the
// user named. Why the file could not be opened, when it could not: a file
// that is no longer a regular file is told by NoLongerRegular.
std::optional<RunError> OpenSourceFile(FileSystem& file_system, DirectoryCache& dirs,
                                       const std::string& path, const std::string& listed_root,
                                       OpenedSource* opened);

// The error is no failure of the run: a listed file was swapped for a link,
// a FIFO, a device or a directory, and is passed over.
inline bool NoLongerRegular(const RunError& error) { return error.errnum() == kNotRegularFile; }

// The directory part of `path` ("." for none) and the name in it.
void SplitPath(const std::string& path, std::string* dir, std::string* name);

}  // namespace quillet
