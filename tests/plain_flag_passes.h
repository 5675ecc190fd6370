// The passes as they were first written: each flag looked for from the line's
// start and the line copied for each replacement. Quadratic on long lines,
// but plain enough to read as the rule itself: RunFlagPasses must give the
// same bytes and the same count for every line and every value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "flag_passes.h"

namespace quillet::testing {

inline constexpr std::string_view kPlainPassOrder[kPassFlagCount] = {
    "$FILE_NAME$", "$FILE_NAME_EXT$", "$DATE$",        "$MONTH$",         "$YEAR$",
    "$AUTHOR$",    "$PROJECT_NAME$",  "$PROJECT_VER$", "$PROJECT_BRIEF$", "$USER_1$",
    "$USER_2$",    "$USER_3$",        "$USER_4$",      "$LICENCE$",
};

inline std::string PlainFlagPasses(std::string line, size_t max_passes, const FlagValue& value,
                                   uint16_t* count) {
  *count = 0;
  bool found = true;
  for (size_t pass = 0; found && pass < max_passes; ++pass) {
    found = false;
    for (size_t flag = 0; flag < kPassFlagCount; ++flag) {
      size_t at = line.find(kPlainPassOrder[flag]);
      if (at == std::string::npos) continue;
      ++*count;
      line.replace(at, kPlainPassOrder[flag].size(), value(flag));
      found = true;
    }
  }
  return line;
}

}  // namespace quillet::testing
