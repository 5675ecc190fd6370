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
  // `masks` lasts as long as the filter.
  SearchFilter(const TStringList& masks, const std::vector<PathPattern>& exclude, GitIgnored* git,
               size_t top_length);

  // The walk has listed `dir`.
  void Listed(const std::string& dir, const std::vector<DirEntry>& entries) {
    if (git_ != nullptr) git_->Listed(dir, entries);
  }
  bool Enters(const std::string& dir, std::string_view name);
  bool Takes(const std::string& dir, std::string_view name);

 private:
  bool Excluded(const std::string& dir, std::string_view name, bool is_directory);
  void TakeApartDirectory(const std::string& dir);

  const TStringList& masks_;
  const std::vector<PathPattern>& exclude_;
  // Which of them a file can match: those not for directories only.
  std::vector<size_t> for_files_;
  std::vector<size_t> for_directories_;
  GitIgnored* git_;
  size_t top_length_;
  // The directory asked about last, taken apart, and which patterns that end
  // in "/**" match all that is inside it.
  std::string dir_taken_apart_;
  bool dir_known_ = false;
  std::vector<std::string_view> dir_components_;
  std::vector<bool> inside_;
  RelativePath path_;
};

}  // namespace quillet
