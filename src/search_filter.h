// Decides, entry by entry, which directories a recursive search enters and
// which files it lists: the masks, then the user's excludes, then git.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "git_ignored.h"
#include "options.h"
#include "path_pattern.h"

namespace quillet {

class SearchFilter {
 public:
  // `top_length`: how many bytes of each directory the walk gives are the
  // searched directory's path. `git` may be null: nothing is passed over for it.
  SearchFilter(TStringList masks, const std::vector<PathPattern>& exclude, GitIgnored* git,
               size_t top_length);

  // The walk has listed `dir`.
  void Listed(const std::string& dir, const std::vector<DirEntry>& entries) {
    if (git_ != nullptr) git_->Listed(dir, entries);
  }
  bool Enters(const std::string& dir, std::string_view name);
  bool Takes(const std::string& dir, std::string_view name);

 private:
  bool Excluded(const std::string& dir, std::string_view name, bool is_directory);
  void TakeApart(const std::string& dir, std::string_view name, bool is_directory);

  TStringList masks_;
  const std::vector<PathPattern>& exclude_;
  GitIgnored* git_;
  size_t top_length_;
  // The path of the entry asked about, its directory's part kept for the next.
  std::string dir_taken_apart_;
  bool dir_known_ = false;
  size_t dir_components_ = 0;
  RelativePath path_;
};

}  // namespace quillet
