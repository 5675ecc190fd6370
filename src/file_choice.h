// What a recursive search takes beside the language: the user's own masks,
// the paths it leaves out, and whether it passes over what git ignores.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "options.h"
#include "path_pattern.h"

namespace quillet {

struct FileChoice {
  TStringList masks;  // "*.ext" or whole names; empty: the language's own
  std::vector<PathPattern> exclude;
  bool skip_git_ignored = false;
};

// True when `mask` ("*.ext" or a whole name) takes the file name `name`:
// "*.ext" the names that end in ".ext", a whole name only itself; bytewise.
bool MaskTakes(std::string_view mask, std::string_view name);

// The description's values, each read into `choice`; false when not valid.
// "Extensions": masks separated by ";", each "*.ext" or a whole file name.
bool ReadExtensions(const std::string& value, FileChoice* choice);
// "Exclude": patterns separated by ";".
bool ReadExclude(const std::string& value, FileChoice* choice);
// "Git_ignored": "Skip" or "No", in any letter case.
bool ReadGitIgnored(const std::string& value, FileChoice* choice);

}  // namespace quillet
