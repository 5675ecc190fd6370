// The masks, excludes and git's verdicts, entry by entry.
#include "search_filter.h"

#include <utility>

#include "file_choice.h"

namespace quillet {

SearchFilter::SearchFilter(const TStringList& masks, const std::vector<PathPattern>& exclude,
                           GitIgnored* git, size_t top_length)
    : masks_(masks), exclude_(exclude), git_(git), top_length_(top_length) {
  for (size_t i = 0; i < exclude_.size(); ++i) {
    for_directories_.push_back(i);
    if (!exclude_[i].DirectoryOnly()) for_files_.push_back(i);
  }
}

bool SearchFilter::Enters(const std::string& dir, std::string_view name) {
  if (git_ != nullptr && name == ".git") return false;
  if (Excluded(dir, name, true)) return false;
  return git_ == nullptr || !git_->Ignores(dir, name, true);
}

bool SearchFilter::Takes(const std::string& dir, std::string_view name) {
  bool masked = false;
  for (const std::string& mask : masks_) {
    if (MaskTakes(mask, name)) {
      masked = true;
      break;
    }
  }
  if (!masked || Excluded(dir, name, false)) return false;
  return git_ == nullptr || !git_->Ignores(dir, name, false);
}

bool SearchFilter::Excluded(const std::string& dir, std::string_view name, bool is_directory) {
  for (size_t i : is_directory ? for_directories_ : for_files_) {
    const PathPattern& pattern = exclude_[i];
    if (pattern.MatchesAllInside()) {
      // Decided once for the whole directory.
      TakeApartDirectory(dir);
      if (inside_[i] && pattern.MatchesInside(dir_components_, is_directory)) return true;
      continue;
    }
    if (!pattern.MayMatch(name, is_directory)) continue;
    if (pattern.NameOnly()) return true;
    TakeApartDirectory(dir);
    path_.components = dir_components_;
    path_.components.push_back(name);
    path_.is_directory = is_directory;
    if (pattern.Matches(path_)) return true;
  }
  return false;
}

// The directory's path below the searched one, one component a part, taken
// apart again only when the walk has moved on.
void SearchFilter::TakeApartDirectory(const std::string& dir) {
  if (dir_known_ && dir.size() == dir_taken_apart_.size() && dir == dir_taken_apart_) return;
  dir_known_ = true;
  dir_taken_apart_ = dir;
  dir_components_.clear();
  std::string_view rest(dir_taken_apart_);
  rest.remove_prefix(top_length_);
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    dir_components_.push_back(rest.substr(0, slash));
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
  }
  inside_.assign(exclude_.size(), false);
  for (size_t i = 0; i < exclude_.size(); ++i) {
    // Whatever the entry's kind: a pattern for directories only is checked again.
    inside_[i] = exclude_[i].MatchesAllInside() && exclude_[i].MatchesInside(dir_components_, true);
  }
}

}  // namespace quillet
