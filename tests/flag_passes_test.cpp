// The passes that replace flags, against the plain passes (plain_flag_passes.h):
// lines and values chosen so that replacements make, break and share flags,
// then many generated ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "flag_passes.h"
#include "flags.h"
#include "plain_flag_passes.h"

namespace quillet::testing {
namespace {

// Values by flag; a flag not named gets a value of its own without "$".
struct Values {
  std::map<std::string_view, std::string> named;

  std::string operator()(size_t flag) const {
    auto it = named.find(kPlainPassOrder[flag]);
    if (it != named.end()) return it->second;
    // Appended, not "v" + text: GCC 12 takes that for an overlapping copy
    // (a false -Wrestrict) once it is inlined here.
    std::string own = "v";
    own += std::to_string(flag);
    return own;
  }
};

size_t PassesOf(const std::string& line) {
  return std::count(line.begin(), line.end(), '$') / 2 + kExtraFlagPasses;
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Both passes over the line; true when they agree on the bytes and the count.
::testing::AssertionResult SameAsPlainPasses(const std::string& line, const Values& values,
                                             size_t max_passes) {
  uint16_t count = 0xFFFF;
  uint16_t plain_count = 0xFFFF;
  std::string result = RunFlagPasses(line, max_passes, values, &count);
  std::string plain = PlainFlagPasses(line, max_passes, values, &plain_count);
  if (result == plain && count == plain_count) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "line \"" << line << "\", " << max_passes << " passes: gives \"" << result << "\" ("
         << count << "), the plain passes \"" << plain << "\" (" << plain_count << ")";
}

TEST(FlagPasses, AgreeWithThePlainPassesWhereReplacementsMakeAndBreakFlags) {
  struct Case {
    const char* name;
    std::string line;
    Values values;
    size_t max_passes = 0;  // 0: as many as ReplaceFlagsByPasses allows
  };
  const std::vector<Case> cases = {
      {"a flag written many times, its value holding a \"$\"",
       Repeat("$AUTHOR$", 50),
       {{{"$AUTHOR$", "A$B"}}}},
      {"the same with text between", Repeat("$AUTHOR$ x$", 50), {{{"$AUTHOR$", "$"}}}},
      {"value completing a flag with the text after it", "$USER_1$$", {{{"$USER_1$", "$YEAR"}}}},
      {"empty value joining its neighbours", "$FI$USER_1$LE_NAME$", {{{"$USER_1$", ""}}}},
      {"empty value joining a flag of the same pass", "$AU$USER_1$THOR$", {{{"$USER_1$", ""}}}},
      {"flags sharing a \"$\"", "$YEAR$DATE$YEAR$", {{{"$YEAR$", "y"}}}},
      {"a flag taking the \"$\" of a later one", "$AUTHOR$USER_1$", {{{"$AUTHOR$", "x"}}}},
      {"a flag written back to back with itself", "$AUTHOR$AUTHOR$AUTHOR$", {{{"$AUTHOR$", "$"}}}},
      {"new flags further and further left", "$USER_$USER_$USER_1$$$", {{{"$USER_1$", "1"}}}},
      {"value holding later and earlier flags",
       "a $AUTHOR$ b $AUTHOR$",
       {{{"$AUTHOR$", "$FILE_NAME$$LICENCE$$YEAR$"}, {"$LICENCE$", "$DATE$"}}}},
      {"long value ending in the start of a flag",
       "$LICENCE$1$ $LICENCE$2$",
       {{{"$LICENCE$", "a long licence text, then $USER_"}}}},
      {"value bringing back its own flag", "$AUTHOR$", {{{"$AUTHOR$", "x$AUTHOR$"}}}},
      {"values bringing back each other",
       "$AUTHOR$",
       {{{"$AUTHOR$", "$PROJECT_NAME$$PROJECT_NAME$"}, {"$PROJECT_NAME$", "$AUTHOR$"}}}},
      {"flags at both ends", "$DATE$ middle $DATE$", {{{"$DATE$", "$$"}}}},
      {"empty line", "", {}},
      {"no flag", "$ $$ $AUTHOR $1", {}},
      {"only dollars", "$$$$$$$$", {{{"$AUTHOR$", "$"}}}},
      {"one pass of three", "$YEAR$ $YEAR$ $YEAR$", {{{"$YEAR$", "$"}}}, 1},
      {"two passes of three", "$YEAR$ $YEAR$ $YEAR$", {{{"$YEAR$", "$"}}}, 2},
      {"the limit cutting new flags", Repeat("$AUTHOR$", 3), {{{"$AUTHOR$", "$AUTHOR$$"}}}},
      // Replacements far apart move the gap back and forth over many flags.
      {"two far runs of flags",
       Repeat("$AUTHOR$", 200) + Repeat("-", 500) + Repeat("$YEAR$", 200),
       {{{"$AUTHOR$", "A$B"}, {"$YEAR$", "$"}}}},
      {"interleaved flags",
       Repeat("$YEAR$ $AUTHOR$ $USER_$USER_4$$ ", 100),
       {{{"$AUTHOR$", "$"}, {"$USER_4$", "4"}, {"$YEAR$", "$USER_1$"}}}},
      {"runs where the value joins the next flag",
       Repeat("$USER_2$USER_2$", 100),
       {{{"$USER_2$", "$USER_"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(
        SameAsPlainPasses(c.line, c.values, c.max_passes != 0 ? c.max_passes : PassesOf(c.line)));
  }
}

// Short lines and values made of pieces of flags, so that replacements often
// make new flags with the text around them, share a "$" or break one.
TEST(FlagPasses, AgreeWithThePlainPassesOnGeneratedLines) {
  const std::vector<std::string> pieces = {
      "$",        "$", "$$",        "AUTHOR",  "FILE_NAME", "_EXT",   "USER_",
      "1",        "2", "$USER_1$",  "$YEAR$",  "YEAR",      "$DATE$", "DATE",
      "$AUTHOR$", "x", "$LICENCE$", "LICENCE", "PROJECT_",  "NAME",   "$FILE_NAME$",
      "$MONTH$",  "_", "$USER_2$",  " ",
  };
  std::mt19937 random(20);
  auto piece = [&] { return pieces[random() % pieces.size()]; };
  auto text = [&](size_t most) {
    std::string out;
    for (size_t n = random() % (most + 1); n > 0; --n) out += piece();
    return out;
  };
  int made = 0;  // lines where values made flags the line did not hold
  int cut = 0;   // lines the pass limit cut
  for (int i = 0; i < 20000; ++i) {
    Values values;
    for (std::string_view flag : kPlainPassOrder) {
      if (random() % 2 == 0) values.named[flag] = text(3);
    }
    // Mostly short lines; some long ones keep the gap moving.
    std::string line = text(i % 50 == 0 ? 200 : 12);
    size_t max_passes = random() % 4 == 0 ? random() % 4 : PassesOf(line);
    ASSERT_TRUE(SameAsPlainPasses(line, values, max_passes)) << "line " << i;
    uint16_t count = 0;
    uint16_t flags_of_line = 0;
    PlainFlagPasses(line, max_passes, values, &count);
    PlainFlagPasses(line, max_passes, Values{{}}, &flags_of_line);
    made += count > flags_of_line;
    uint16_t one_more = 0;
    PlainFlagPasses(line, max_passes + 1, values, &one_more);
    cut += one_more != count;
  }
  // The lines must exercise what they are made for.
  EXPECT_GT(made, 2000);
  EXPECT_GT(cut, 1000);
}

}  // namespace
}  // namespace quillet::testing
