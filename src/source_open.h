// Opening a file to complete or compare. A file the user named is taken as
// the user named it: a symbolic link leads to the file it ends at. A file the
// search listed is still the regular file it was: every directory on the way
// from the searched directory is opened in its parent without following a
// link, and the file itself is no link, FIFO, device or directory, so that
// another user who swaps one in meanwhile sends no write elsewhere and no
// read into a wait.
#pragma once

#include <memory>
#include <string>

#include "directory_cache.h"
#include "platform/file_system.h"

namespace quillet {

// Why a file could not be opened.
struct BeginFailure {
  int err = 0;
  bool directory_missing = false;  // the file's directory, not the file
  bool not_regular = false;        // a listed file is no longer a regular file
};

struct OpenedSource {
  CachedDirectory* dir = nullptr;  // lasts until the cache opens another
  std::string prefix;              // the directory as the run names it, with its "/"; "" for none
  std::string name;                // in `dir`
  std::unique_ptr<InputFile> file;
};

// `listed_root` is the text the search's paths start with, "" for a file the
// user named.
BeginFailure OpenSourceFile(FileSystem& file_system, DirectoryCache& dirs, const std::string& path,
                            const std::string& listed_root, OpenedSource* opened);

// The directory part of `path` ("." for none) and the name in it.
void SplitPath(const std::string& path, std::string* dir, std::string* name);

}  // namespace quillet
