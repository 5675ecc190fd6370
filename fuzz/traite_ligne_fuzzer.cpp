// Arbitrary lines and record values through the flag replacement: it must end,
// and give what the plain passes give.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "flag_passes.h"
#include "flags.h"
#include "gest_project.h"
#include "plain_flag_passes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The line, then the values, separated by NUL bytes. The first ten fill the
  // record; all fourteen are also the values of the flags in pass order.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(data[i]);
    }
  }
  parts.resize(1 + quillet::kPassFlagCount);
  quillet::Tprojet p;
  p.FILENAME = parts[1];
  p.AUTHOR = parts[2];
  p.PROJECT_NAME = parts[3];
  p.PROJECT_VERSION = parts[4];
  p.PROJECT_BRIEF = parts[5];
  for (int n = 1; n <= 4; ++n) p.USERSTR[n] = parts[5 + n].substr(0, quillet::USERSTR_MAX);
  p.LICENCE = parts[10];
  static const quillet::RunDates dates = quillet::DatesOfToday(quillet::DefaultClock());
  const quillet::FlagValues values{p, p.FILENAME, dates};
  uint16_t count = 0;
  quillet::TRAITE_LIGNE(parts[0], values, count, quillet::LineEnd::kCrLf);
  // The one-scan replacement, where it applies, must give what the passes give.
  std::string at_once;
  uint16_t at_once_count = 0;
  // The licence break is LF, CR or CR LF, as the line ends of the modes make it.
  const quillet::LineEnd line_break = (size & 3) == 0   ? quillet::LineEnd::kLf
                                      : (size & 3) == 1 ? quillet::LineEnd::kCr
                                                        : quillet::LineEnd::kCrLf;
  if (quillet::ReplaceFlagsAtOnce(parts[0], values, &at_once, &at_once_count, line_break)) {
    uint16_t passes_count = 0;
    std::string by_passes =
        quillet::ReplaceFlagsByPasses(parts[0], values, &passes_count, line_break);
    if (at_once != by_passes || at_once_count != passes_count) std::abort();
  }
  // The passes must give what the plain ones give, with the same limit.
  const size_t max_passes =
      std::count(parts[0].begin(), parts[0].end(), '$') / 2 + quillet::kExtraFlagPasses;
  const quillet::FlagValue value = [&parts](size_t flag) { return parts[1 + flag]; };
  uint16_t plain_count = 0;
  std::string plain = quillet::testing::PlainFlagPasses(parts[0], max_passes, value, &plain_count);
  uint16_t run_count = 0;
  if (quillet::RunFlagPasses(parts[0], max_passes, value, &run_count) != plain ||
      run_count != plain_count) {
    std::abort();
  }
  return 0;
}
