// Finding a header stamped earlier: a run of lines that the header template
// could have produced, whatever its flags' values were then. Each template
// line's own text must be there as it is; a value flag stands for any bytes
// without a line end, the licence for any bytes over one or more lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"
#include "text_lines.h"

namespace quillet {

// A template with less text of its own than this is never searched: so
// little text would be found in ordinary code.
constexpr size_t kLeastTemplateText = 8;

// Flags with no template text between them, and what stands in their place.
struct FlagGap {
  std::vector<uint8_t> flags;  // pass-order indices, in line order
  bool spans_lines = false;    // holds the licence, which may hold line ends
  bool holds_date = false;     // holds "$DATE$", "$MONTH$" or "$YEAR$"
};

// What one line of a header matches: the template's pieces of text in order,
// a gap between each two. The line starts with the first piece unless it
// goes on with an open gap from the line before, and ends with the last
// unless a gap goes on to the next line.
struct LinePattern {
  static constexpr int kClosed = -1;
  std::vector<std::string> pieces;  // one more than `gaps`
  std::vector<int> gaps;            // indices of HeaderPattern::gaps()
  int open_start = kClosed;
  int open_end = kClosed;

  std::vector<int> order;  // the open start, the gaps, then the open end

  bool Matches(std::string_view line) const;
  // Where each gap of `order` stands in a line that matches, as [begin, end)
  // offsets; false when the line does not match. A gap that holds a date is
  // as short as it can be, any other as long: a date is never taken for part
  // of a name next to it, nor a name for part of a date. `places` is room
  // the call may use.
  bool Place(std::string_view line, const std::vector<FlagGap>& all,
             std::vector<std::pair<size_t, size_t>>* spans, std::vector<size_t>* places) const;
};

class HeaderPattern {
 public:
  explicit HeaderPattern(const TStringList& template_lines);

  // Bytes of the template's own text, flags left out.
  size_t TemplateText() const { return template_text_; }
  // A header found is explained with two bytes for a state.
  bool Searchable() const {
    return template_text_ >= kLeastTemplateText && steps_.size() <= UINT16_MAX;
  }

  // States: the start of each template line (0 to n-1), the end of the
  // header (n), then one for each gap that spans lines, inside it.
  struct Step {
    LinePattern pattern;
    int to;
  };
  const std::vector<Step>& StepsFrom(int state) const { return steps_[state]; }
  int StateCount() const { return static_cast<int>(steps_.size()); }
  int End() const { return static_cast<int>(lines_.size()); }

  const std::vector<FlagGap>& gaps() const { return gaps_; }
  // The gaps of template line `i`, in line order.
  const std::vector<int>& GapsOfLine(size_t i) const { return lines_[i]; }
  // The template text of line `i`, one piece more than its gaps.
  const std::vector<std::string>& PiecesOfLine(size_t i) const { return pieces_[i]; }
  size_t LineCount() const { return lines_.size(); }

 private:
  std::vector<FlagGap> gaps_;
  std::vector<std::vector<int>> lines_;
  std::vector<std::vector<std::string>> pieces_;
  std::vector<std::vector<Step>> steps_;
  size_t template_text_ = 0;
};

// Looks for the first header in lines fed one at a time: of the runs that
// start at the earliest line, the shortest. Its memory is one start for each
// state; the caller holds the lines.
class HeaderSearch {
 public:
  // Lines are counted from `first_line`.
  explicit HeaderSearch(const HeaderPattern& pattern, uint64_t first_line = 0);
  void Feed(std::string_view line);
  // A line that can be no header's (an include marker's): every run ends.
  void Barrier();
  // Runs that started at or before line `index` end: they grew too long.
  void Forget(uint64_t index);
  // No run takes more than `lines` lines (0: no limit).
  void SetMostLines(uint64_t lines) { most_lines_ = lines; }
  // The first line a header may still start at; the lines before it are no
  // header's. The next line's index when none is being matched.
  uint64_t EarliestStart() const;
  struct Found {
    uint64_t first;
    uint64_t last;
  };
  // The header found, once no run that started before it can still end.
  std::optional<Found> Decided() const;
  // The header found, when the file has ended.
  std::optional<Found> AtEnd() const { return found_; }

 private:
  static constexpr uint64_t kNone = UINT64_MAX;
  const HeaderPattern* pattern_;
  std::vector<uint64_t> starts_;  // of each state, the earliest start of a run there
  std::vector<uint64_t> next_;
  uint64_t line_;  // index of the next line
  uint64_t most_lines_ = 0;
  std::optional<Found> found_;
};

// A line as it was read.
struct ReadLine {
  std::string_view text;
  LineEnd end;
};

// For the lines of a header found, what stands in the place of each gap
// (the line ends inside a gap that spans lines as read). Nothing when the
// lines are no header.
std::optional<std::vector<std::string>> GapTexts(const HeaderPattern& pattern,
                                                 const std::vector<ReadLine>& lines);

}  // namespace quillet
