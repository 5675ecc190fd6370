// The "Extensions" masks and the values of the items that choose the files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_choice.h"

namespace quillet::testing {
namespace {

struct MaskCase {
  const char* mask;
  const char* name;
  bool takes;
};

TEST(FileChoiceTest, MaskTakesTheNamesThatEndInItsExtensionOrItsWholeName) {
  // "*.ext" takes a name ending in ".ext" with something before it, so "xcc" fails and "a.b.cc"
  // passes; a mask without a star must equal the whole name; letter case must match.
  const std::vector<MaskCase> cases = {
      {"*.cc", "x.cc", true},
      {"*.cc", "x.cc.bak", false},
      {"*.cc", "x.c", false},
      {"*.cc", "xcc", false},
      {"*.cc", "a.b.cc", true},
      {"*.cc", "X.CC", false},  // letter case is kept
      {"*.CC", "X.CC", true},
      {"*.tar.gz", "a.tar.gz", true},
      {"Makefile", "Makefile", true},
      {"Makefile", "makefile", false},
      {"Makefile", "Makefile.in", false},
      {"Makefile", "src.Makefile", false},
      {"CMakeLists.txt", "CMakeLists.txt", true},
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(MaskTakes(c.mask, c.name), c.takes) << c.mask << " and " << c.name;
  }
}

TEST(FileChoiceTest, ExtensionsAreMasksBetweenSemicolonsBlanksAroundThemDropped) {
  FileChoice choice;
  ASSERT_TRUE(ReadExtensions("*.cc; *.hh ;Makefile;CMakeLists.txt", &choice));
  EXPECT_EQ(choice.masks, (TStringList{"*.cc", "*.hh", "Makefile", "CMakeLists.txt"}));
  // Rejected: empty entries from leading, trailing or doubled semicolons, a star not followed by a
  // plain extension ("*", "*.", "*.*", "x*.c", "*.c?", "*.[ch]"), any slash, and "." or "..".
  for (const char* bad : {"", " ", "*.cc;", ";*.cc", "*.cc;;*.h", "*", "*.", "*.*", "x*.c", "*.c?",
                          "src/*.c", "a/Makefile", ".", "..", "*.[ch]"}) {
    FileChoice unchanged;
    EXPECT_FALSE(ReadExtensions(bad, &unchanged)) << '"' << bad << '"';
    // A rejected value leaves the choice's masks empty.
    EXPECT_TRUE(unchanged.masks.empty());
  }
}

TEST(FileChoiceTest, ExcludeIsPatternsBetweenSemicolons) {
  FileChoice choice;
  ASSERT_TRUE(ReadExclude("build/; third_party ;/docs/*.c;my notes", &choice));
  EXPECT_EQ(choice.exclude.size(), 4u);
  // An empty pattern, a negation, an unclosed "[" class and a lone "/" are refused.
  for (const char* bad : {"", "build/;", "!keep.c", "a;[b", "/"}) {
    FileChoice unchanged;
    EXPECT_FALSE(ReadExclude(bad, &unchanged)) << '"' << bad << '"';
  }
}

TEST(FileChoiceTest, GitIgnoredIsSkipOrNoInAnyCase) {
  FileChoice choice;
  for (const char* skip : {"Skip", "skip", "SKIP"}) {
    // Cleared before each spelling, so each one is shown to set the flag.
    choice.skip_git_ignored = false;
    EXPECT_TRUE(ReadGitIgnored(skip, &choice));
    EXPECT_TRUE(choice.skip_git_ignored);
  }
  // "no" clears the flag the loop left set.
  EXPECT_TRUE(ReadGitIgnored("no", &choice));
  EXPECT_FALSE(choice.skip_git_ignored);
  for (const char* bad : {"", "Yes", "Skipped", "0"}) EXPECT_FALSE(ReadGitIgnored(bad, &choice));
}

}  // namespace
}  // namespace quillet::testing
