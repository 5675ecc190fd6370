// A header as one description stamped it: the lines that a header marker
// became, byte for byte, but for the dates and the file's names, which may
// be any text within their line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "flag_passes.h"
#include "gest_project.h"

namespace quillet {

// A header with less text of its own than this is never looked for: so
// little text would be found in ordinary code.
constexpr size_t kLeastHeaderText = 8;

// A flag whose text in a stamped header is any text within its line.
struct OpenFlag {
  uint8_t flag;         // in the pass order
  uint32_t occurrence;  // of that flag in the header, in text order, from 0
  bool operator==(const OpenFlag&) const = default;
};

// One line of a stamped header: its own text in pieces, an open flag
// between each two.
struct StampedLine {
  std::vector<std::string> pieces;  // one more than `open`
  std::vector<OpenFlag> open;

  bool IsLiteral() const { return open.empty(); }
  bool operator==(const StampedLine&) const = default;
  // Whether `line` (without its line end) is this line. Each open flag
  // takes the shortest text that lets the rest match; its text goes to
  // `texts` when given.
  bool Matches(std::string_view line, std::vector<std::string_view>* texts = nullptr) const;
  // The same, "$FILE_NAME$" and "$FILE_NAME_EXT$" standing for `name` and
  // `path` alone: where a name holds the text after it, the dates are
  // placed as the names of now leave them.
  bool MatchesNamed(std::string_view line, std::string_view name, std::string_view path,
                    std::vector<std::string_view>* texts) const;
};

class StampedHeader {
 public:
  // The header `desc` stamps, whatever file it is in.
  explicit StampedHeader(const Tprojet& desc);

  const std::vector<StampedLine>& lines() const { return lines_; }
  // Bytes of the header outside dates, names and line ends.
  size_t OwnText() const { return own_text_; }
  bool Searchable() const { return !lines_.empty() && own_text_ >= kLeastHeaderText; }

  // For template line `i` and each flag, the header-wide occurrence of
  // each of its replacements in that line, in the order they are made.
  using Places = std::array<std::vector<uint32_t>, kPassFlagCount>;
  const Places& PlacesOfTemplateLine(size_t i) const { return places_[i]; }
  // Template lines with places: none when no header could be made.
  size_t TemplateLineCount() const { return places_.size(); }

 private:
  struct OpenReplacement;
  std::string ExpandMarked(const Tprojet& desc, char mark, std::vector<OpenReplacement>* made);
  void CutIntoLines(const std::string& text, char mark, const std::vector<OpenReplacement>& made);

  std::vector<StampedLine> lines_;
  std::vector<Places> places_;
  size_t own_text_ = 0;
};

// True for the flags whose text a header keeps when it is refreshed.
bool IsDateFlag(size_t flag);

}  // namespace quillet
