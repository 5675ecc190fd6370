#include "search_filter.h"

#include <utility>

#include "file_choice.h"

namespace quillet {

SearchFilter::SearchFilter(TStringList masks, const std::vector<PathPattern>& exclude,
                           GitIgnored* git, size_t top_length)
    : masks_(std::move(masks)), exclude_(exclude), git_(git), top_length_(top_length) {}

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
  bool taken_apart = false;
  for (const PathPattern& pattern : exclude_) {
    if (!pattern.MayMatch(name, is_directory)) continue;
    if (pattern.NameOnly()) return true;
    if (!taken_apart) {
      TakeApart(dir, name, is_directory);
      taken_apart = true;
    }
    if (pattern.Matches(path_)) return true;
  }
  return false;
}

// The entry's path below the searched directory, one component a part; the
// directory's part is taken apart again only when the walk has moved on.
void SearchFilter::TakeApart(const std::string& dir, std::string_view name, bool is_directory) {
  if (!dir_known_ || dir != dir_taken_apart_) {
    dir_known_ = true;
    dir_taken_apart_ = dir;
    path_.components.clear();
    std::string_view rest(dir_taken_apart_);
    rest.remove_prefix(top_length_);
    while (!rest.empty()) {
      size_t slash = rest.find('/');
      path_.components.push_back(rest.substr(0, slash));
      rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    }
    dir_components_ = path_.components.size();
  }
  path_.components.resize(dir_components_);
  path_.components.push_back(name);
  path_.is_directory = is_directory;
}

}  // namespace quillet
