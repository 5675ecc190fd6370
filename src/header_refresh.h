// What a run that refreshes stamped headers knows once for all its files.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "header_pattern.h"
#include "options.h"
#include "text_lines.h"

namespace quillet {

class HeaderRefresh {
 public:
  explicit HeaderRefresh(const TStringList& template_lines) : pattern_(template_lines) {}

  // What the stamped headers look like.
  const HeaderPattern& pattern() const { return pattern_; }

  // True when `bytes` start with a header exactly as a refresh would write
  // it, the file being `path` and its lines ended by `each`: with the values
  // of now and any dates. False also where that cannot be told this way
  // (a value that makes flags, a date against another flag).
  bool StartsUpToDate(std::string_view bytes, LineEnd each, const std::string& path) const;

 private:
  // A header up to date, as a run of what it holds.
  struct Token {
    enum class Kind { kText, kFileName, kFileNameExt, kDate };
    Kind kind;
    std::string text;        // for kText; for kDate, the template text after the date
    bool ends_line = false;  // for kDate: that text ends its line
  };
  const std::vector<Token>& TokensFor(LineEnd each) const;
  std::vector<Token> MakeTokens(LineEnd each) const;

  HeaderPattern pattern_;
  // By line end, made at first use; empty where it cannot be told.
  mutable std::array<std::optional<std::vector<Token>>, 4> tokens_;
};

}  // namespace quillet
