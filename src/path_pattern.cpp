// Matching paths against patterns of git's ignore syntax.
#include "path_pattern.h"

#include <utility>

#include "ascii_text.h"

namespace quillet {

namespace {

// With fold_case, bytes that are equal once lowered also count, so 'A' takes 'a'.
bool SameByte(char a, char b, bool fold_case) {
  return a == b || (fold_case && LowerAscii(a) == LowerAscii(b));
}

// The class that opens at pattern[at] ("["): whether it takes `c`, and where
// the pattern goes on after it; npos when it is not closed.
size_t MatchClass(std::string_view pattern, size_t at, char c, bool fold_case, bool* taken) {
  size_t i = at + 1;
  // A "!" or "^" right after "[" negates the class; `first` then lets a "]" in the next place be a
  // member rather than the end, as in "[]a]".
  bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negated) ++i;
  bool found = false;
  bool first = true;
  while (i < pattern.size() && (first || pattern[i] != ']')) {
    first = false;
    char low = pattern[i];
    if (low == '\\') {
      if (++i == pattern.size()) return std::string_view::npos;
      low = pattern[i];
    }
    char high = low;
    // A "-" makes a range only when a byte other than "]" follows it, so in "[a-]" the "-" is a
    // member itself.
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      i += 2;
      high = pattern[i];
      if (high == '\\') {
        if (++i == pattern.size()) return std::string_view::npos;
        high = pattern[i];
      }
    }
    // Bytes are compared unsigned, so bytes above 127 sort after ASCII rather than before it.
    auto in = [low, high](char x) {
      return static_cast<unsigned char>(low) <= static_cast<unsigned char>(x) &&
             static_cast<unsigned char>(x) <= static_cast<unsigned char>(high);
    };
    // With fold_case, `c` is taken when either its lower or its upper form is in the range, so
    // "[a-z]" takes 'Q'.
    if (in(c) || (fold_case && (in(LowerAscii(c)) || in(UpperAscii(c))))) found = true;
    ++i;
  }
  if (i >= pattern.size()) return std::string_view::npos;
  *taken = found != negated;
  return i + 1;
}

}  // namespace

bool GlobIsWellFormed(std::string_view pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      if (++i == pattern.size()) return false;
    } else if (pattern[i] == '[') {
      bool taken = false;
      // The byte tried does not matter here, only where the class ends; next - 1 because the
      // loop's ++i moves past it.
      size_t next = MatchClass(pattern, i, 'a', false, &taken);
      if (next == std::string_view::npos) return false;
      i = next - 1;
    }
  }
  return true;
}

bool GlobMatches(std::string_view pattern, std::string_view name, bool fold_case) {
  size_t p = 0;
  size_t n = 0;
  // Where the last "*" was, to try it over one more byte when a later part fails.
  size_t star_p = std::string_view::npos;
  size_t star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size()) {
      char c = pattern[p];
      if (c == '*') {
        // Trace of "a*c" against "abc": the "*" records p=2, n=1; 'c' fails on 'b', so the star
        // takes 'b' (n=2); 'c' then matches 'c' and the pattern ends with the name.
        star_p = ++p;
        star_n = n;
        continue;
      }
      if (c == '?') {
        ++p;
        ++n;
        continue;
      }
      if (c == '[') {
        bool taken = false;
        size_t next = MatchClass(pattern, p, name[n], fold_case, &taken);
        // A class that does not take the byte, or one never closed, fails like a mismatched byte
        // and falls back to the last "*".
        if (next != std::string_view::npos && taken) {
          p = next;
          ++n;
          continue;
        }
      } else {
        // A trailing "\" has nothing to escape and is compared as itself.
        if (c == '\\' && p + 1 < pattern.size()) c = pattern[++p];
        if (SameByte(c, name[n], fold_case)) {
          ++p;
          ++n;
          continue;
        }
      }
    }
    // Without an earlier "*" a mismatch is final; with one, the star covers one more byte of the
    // name and matching resumes after it.
    if (star_p == std::string_view::npos) return false;
    p = star_p;
    n = ++star_n;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

NameGlob::NameGlob(std::string glob, bool fold_case)
    : glob_(std::move(glob)), fold_case_(fold_case) {
  // With fold_case the glob stays kGlob with an empty head and tail, so GlobTakes's check passes
  // every name on to GlobMatches.
  if (fold_case_) return;
  size_t special = glob_.find_first_of("*?[\\");
  if (special == std::string::npos) {
    kind_ = Kind::kLiteral;
    text_ = glob_;
  } else if (glob_[0] == '*' && glob_.find_first_of("*?[\\", 1) == std::string::npos) {
    kind_ = Kind::kSuffix;
    text_ = glob_.substr(1);
  } else {
    // The head stops at "]" as well, so no byte of a class lands in head or tail: "ab*cd?ef" gives
    // head "ab" and tail "ef", which GlobTakes checks before the full match.
    head_ = glob_.substr(0, glob_.find_first_of("*?[]\\"));
    size_t last = glob_.find_last_of("*?[]\\");
    tail_ = glob_.substr(last + 1);
  }
}

bool NameGlob::GlobTakes(std::string_view name) const {
  if (name.size() < head_.size() + tail_.size() || name.compare(0, head_.size(), head_) != 0 ||
      name.compare(name.size() - tail_.size(), tail_.size(), tail_) != 0) {
    return false;
  }
  return GlobMatches(glob_, name, fold_case_);
}

bool PathPattern::Compile(std::string_view text, PathPattern* pattern) {
  PathPattern compiled;
  if (text.empty() || text[0] == '!') return false;
  if (text.back() == '/') {
    compiled.directory_only_ = true;
    text.remove_suffix(1);
  }
  // A "/" anywhere but at the end anchors the pattern at the top.
  compiled.name_only_ = text.find('/') == std::string_view::npos;
  if (!text.empty() && text[0] == '/') text.remove_prefix(1);
  // "/" alone leaves nothing once its trailing and leading slashes are gone.
  if (text.empty()) return false;
  bool any_depth = false;
  size_t start = 0;
  for (;;) {
    size_t slash = text.find('/', start);
    std::string_view part = text.substr(start, slash - start);
    // An empty part, as in "a//b", makes the text no pattern.
    if (part.empty() || !GlobIsWellFormed(part)) return false;
    // A "**" of a name-only pattern is an ordinary glob that takes any name; only an anchored one
    // spans directories.
    const bool part_any_depth = part == "**" && !compiled.name_only_;
    // "**/**" is "**", and trying each of them at every depth would take
    // time that grows as a power of the path's depth.
    if (part_any_depth && !compiled.any_depth_.empty() && compiled.any_depth_.back()) {
      if (slash == std::string_view::npos) break;
      start = slash + 1;
      continue;
    }
    compiled.components_.emplace_back(std::string(part));
    compiled.any_depth_.push_back(part_any_depth);
    any_depth = any_depth || compiled.any_depth_.back();
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // A pattern without "**" takes paths of exactly its component count, which lets Matches reject
  // the others at once.
  compiled.depth_ = any_depth ? 0 : compiled.components_.size();
  compiled.any_last_name_ = compiled.any_depth_.back();
  *pattern = std::move(compiled);
  return true;
}

bool PathPattern::Matches(const RelativePath& path) const {
  if (path.components.empty() || !MayMatch(path.components.back(), path.is_directory)) {
    return false;
  }
  // A name-only pattern has one component, already checked by MayMatch.
  if (name_only_) return true;
  if (depth_ != 0 && path.components.size() != depth_) return false;
  return MatchFrom(0, path.components, 0, components_.size());
}

bool PathPattern::MatchesInside(const std::vector<std::string_view>& dir, bool is_directory) const {
  if (directory_only_ && !is_directory) return false;
  // Meant for a pattern ending in "**" (MatchesAllInside): pattern_end stops before that last
  // component, so `dir` must match the rest exactly.
  return MatchFrom(0, dir, 0, components_.size() - 1);
}

// "**" as a whole component stands for any number of directories; at the
// end, for anything inside.
bool PathPattern::MatchFrom(size_t pattern_at, const std::vector<std::string_view>& path,
                            size_t path_at, size_t pattern_end) const {
  for (;;) {
    if (pattern_at == pattern_end) return path_at == path.size();
    if (any_depth_[pattern_at]) {
      if (pattern_at + 1 == components_.size()) return path_at < path.size();
      for (size_t skip = path_at; skip <= path.size(); ++skip) {
        if (MatchFrom(pattern_at + 1, path, skip, pattern_end)) return true;
      }
      return false;
    }
    if (path_at == path.size() || !components_[pattern_at].Matches(path[path_at])) return false;
    ++pattern_at;
    ++path_at;
  }
}

}  // namespace quillet
