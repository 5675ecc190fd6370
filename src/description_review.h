// A second look at a description file, for what the loader takes in silence:
// an item name that is none of ours but close to one ("Line_end", "License")
// is ignored, and a "$WORD$" close to a flag ("$LICENSE$") stays text. Each
// such near miss becomes a warning that names the file and the line.
#pragma once

#include <string>
#include <vector>

namespace quillet {

// Every item of "[Description]" that some run reads.
extern const std::vector<std::string> kDescriptionItems;

struct DescriptionReview {
  std::vector<std::string> warnings;  // "PATH:LINE: warning: ...", in line order
  bool line_ends_given = false;       // the description has a "Line_ends" item
};

// Reviews the bytes of the description file `path`.
DescriptionReview ReviewDescription(const std::string& path, const std::string& contents);

}  // namespace quillet
