// Patterns of paths in the syntax of git's ignore files: "*", "?", "[...]",
// "**", a trailing "/" for directories only, a leading or inner "/" to anchor
// the pattern at the top, otherwise a match at any depth.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// True when `name` (one path component) matches the glob `pattern`: "*" any
// bytes, "?" one byte, "[a-z]" / "[!a-z]" / "[^a-z]" a class, "\" takes the
// next byte as it is. With `fold_case`, ASCII letters match either case.
bool GlobMatches(std::string_view pattern, std::string_view name, bool fold_case = false);

// False when the glob cannot be read: an unclosed "[" or a trailing "\".
bool GlobIsWellFormed(std::string_view pattern);

// A path relative to the top of a search, taken apart into its components.
struct RelativePath {
  std::vector<std::string_view> components;  // the last is the entry's own name
  bool is_directory = false;
};

// One component's glob; a plain name, and "*" and a plain end, are compared
// without the glob machinery. With `fold_case`, ASCII letters match either case.
class NameGlob {
 public:
  explicit NameGlob(std::string glob = "", bool fold_case = false);
  bool Matches(std::string_view name) const {
    switch (kind_) {
      case Kind::kLiteral: return name == text_;
      case Kind::kSuffix:
        return name.size() >= text_.size() &&
               name.compare(name.size() - text_.size(), text_.size(), text_) == 0;
      case Kind::kGlob: break;
    }
    return GlobTakes(name);
  }

 private:
  bool GlobTakes(std::string_view name) const;

  enum class Kind { kLiteral, kSuffix, kGlob };
  Kind kind_ = Kind::kGlob;
  std::string glob_;
  std::string text_;  // kLiteral: the name; kSuffix: what follows "*"
  // kGlob: the plain bytes it starts and ends with, which a name must too.
  std::string head_;
  std::string tail_;
  bool fold_case_ = false;
};

class PathPattern {
 public:
  // False when `text` is no pattern: empty, "/" alone, a negation ("!"),
  // or a glob that cannot be read.
  static bool Compile(std::string_view text, PathPattern* pattern);

  // A pattern without "/" looks at the entry's name alone.
  bool NameOnly() const { return name_only_; }
  bool DirectoryOnly() const { return directory_only_; }
  // False when the entry's name and kind alone rule a match out; for a
  // pattern that looks at the name alone, whether it matches.
  bool MayMatch(std::string_view name, bool is_directory) const {
    if (directory_only_ && !is_directory) return false;
    return any_last_name_ || components_.back().Matches(name);
  }
  bool Matches(const RelativePath& path) const;
  // A pattern that ends in "/**" matches whatever is inside the directories
  // its start matches.
  bool MatchesAllInside() const { return any_last_name_; }
  // For such a pattern: whether it matches what is inside `dir` (its
  // components). Only the directory where the start matches exactly counts:
  // one inside it is never entered.
  bool MatchesInside(const std::vector<std::string_view>& dir, bool is_directory) const;

 private:
  bool MatchFrom(size_t pattern_at, const std::vector<std::string_view>& path, size_t path_at,
                 size_t pattern_end) const;

  std::vector<NameGlob> components_;
  std::vector<bool> any_depth_;  // the component is "**"
  size_t depth_ = 0;             // components a match has; 0 with "**"
  bool directory_only_ = false;
  bool name_only_ = false;
  bool any_last_name_ = false;  // the last component is "**"
};

}  // namespace quillet
