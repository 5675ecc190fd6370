// The items that choose a recursive search's files, read from the description.
#include "file_choice.h"

#include "ascii_text.h"

namespace quillet {

namespace {

// The parts between ";", blanks around each taken off.
std::vector<std::string_view> SplitList(std::string_view value) {
  std::vector<std::string_view> parts;
  // With no ";" left, substr(0, npos) takes the rest, so "a;;b" gives an empty middle part and an
  // empty value gives one empty part.
  for (;;) {
    size_t semi = value.find(';');
    parts.push_back(StripBlanks(value.substr(0, semi)));
    if (semi == std::string_view::npos) return parts;
    value.remove_prefix(semi + 1);
  }
}

bool IsWholeName(std::string_view mask) {
  return mask != "." && mask != ".." && mask.find_first_of("/*?[") == std::string_view::npos;
}

bool IsMask(std::string_view mask) {
  // "*.c" is a mask when "c" is a whole name; "*", "*." and "*.c/x" are not.
  if (mask.size() > 2 && mask.substr(0, 2) == "*.") return IsWholeName(mask.substr(2));
  return !mask.empty() && IsWholeName(mask);
}

}  // namespace

// A mask starting with "*" takes any name ending in the rest: "*.c" takes "main.c" and ".c"; any
// other mask takes only its exact name.
bool MaskTakes(std::string_view mask, std::string_view name) {
  if (mask.size() > 1 && mask[0] == '*') {
    std::string_view suffix = mask.substr(1);
    return name.size() >= suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  }
  return mask == name;
}

bool ReadExtensions(const std::string& value, FileChoice* choice) {
  TStringList masks;
  for (std::string_view mask : SplitList(value)) {
    // One bad part refuses the whole value and leaves `choice` as it was; an empty value fails
    // here.
    if (!IsMask(mask)) return false;
    masks.emplace_back(mask);
  }
  choice->masks = std::move(masks);
  return true;
}

bool ReadExclude(const std::string& value, FileChoice* choice) {
  std::vector<PathPattern> patterns;
  for (std::string_view text : SplitList(value)) {
    PathPattern pattern;
    if (!PathPattern::Compile(text, &pattern)) return false;
    patterns.push_back(std::move(pattern));
  }
  // choice->exclude is replaced only once every part has compiled.
  choice->exclude = std::move(patterns);
  return true;
}

bool ReadGitIgnored(const std::string& value, FileChoice* choice) {
  // The whole value must be "Skip" or "No" in any ASCII case; anything else is refused and leaves
  // the choice unchanged.
  if (EqualsIgnoringAsciiCase(value, "Skip")) {
    choice->skip_git_ignored = true;
  } else if (EqualsIgnoringAsciiCase(value, "No")) {
    choice->skip_git_ignored = false;
  } else {
    return false;
  }
  return true;
}

}  // namespace quillet
