// Names a user probably meant.
#include "near_miss.h"

#include <algorithm>
#include <numeric>

#include "ascii_text.h"

namespace quillet {
namespace {

size_t EditsAllowed(const std::string& name) { return name.size() >= 6 ? 2 : 1; }

}  // namespace

size_t EditsIgnoringCase(const std::string& a, const std::string& b) {
  // One row of the edit table at a time.
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const size_t replace = diagonal + (UpperAscii(a[i - 1]) == UpperAscii(b[j - 1]) ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, replace});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string NearMiss(const std::string& word, const std::vector<std::string>& names,
                     bool ignore_case) {
  std::string best;
  size_t best_edits = 0;
  for (const std::string& name : names) {
    // Every byte of a length difference is an edit: no need to count them.
    const size_t apart =
        word.size() > name.size() ? word.size() - name.size() : name.size() - word.size();
    if (apart > EditsAllowed(name)) continue;
    const size_t edits = EditsIgnoringCase(word, name);
    if (word == name || (ignore_case && edits == 0)) return "";
    if (edits > EditsAllowed(name)) continue;
    if (best.empty() || edits < best_edits) {
      best = name;
      best_edits = edits;
    }
  }
  return best;
}

}  // namespace quillet
