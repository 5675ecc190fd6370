// The patterns of the "Exclude" item, in the syntax of git's ignore files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "path_pattern.h"

namespace quillet::testing {
namespace {

RelativePath PathOf(const std::string& text, std::vector<std::string>* storage) {
  storage->clear();
  bool is_directory = !text.empty() && text.back() == '/';
  std::string rest = is_directory ? text.substr(0, text.size() - 1) : text;
  size_t start = 0;
  for (;;) {
    size_t slash = rest.find('/', start);
    storage->push_back(rest.substr(start, slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  RelativePath path;
  for (const std::string& part : *storage) path.components.push_back(part);
  path.is_directory = is_directory;
  return path;
}

struct MatchCase {
  const char* pattern;
  const char* path;  // below the searched directory; a trailing "/" for a directory
  bool matches;
};

TEST(PathPatternTest, MatchesAsGitIgnoreFilesDo) {
  const std::vector<MatchCase> cases = {
      // Without "/": the name, at any depth.
      {"gen.c", "gen.c", true},
      {"gen.c", "src/deep/gen.c", true},
      {"gen.c", "src/gen.c.bak", false},
      {"*.o", "a/b/c.o", true},
      {"*.o", "a/b/c.oo", false},
      {"build", "build/", true},
      {"build", "src/build", true},
      {"b?ild", "x/build/", true},
      {"[bc]uild", "cuild", true},
      {"[!bc]uild", "cuild", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      // Letter case is kept.
      {"*.C", "a.c", false},
      // A trailing "/": directories only.
      {"build/", "build/", true},
      {"build/", "src/build/", true},
      {"build/", "build", false},
      // A leading or inner "/": anchored at the searched directory.
      {"/build", "build/", true},
      {"/build", "src/build/", false},
      {"src/gen", "src/gen/", true},
      {"src/gen", "lib/src/gen/", false},
      {"src/*.c", "src/a.c", true},
      {"src/*.c", "src/x/a.c", false},
      {"/third_party/", "third_party/", true},
      // "**": any number of directories; at the end, anything inside.
      {"**/gen", "gen/", true},
      {"**/gen", "a/b/gen", true},
      {"a/**/b", "a/b", true},
      {"a/**/b", "a/x/y/b", true},
      {"a/**/b", "x/a/b", false},
      {"a/**", "a/x", true},
      {"a/**", "a/x/y.c", true},
      {"a/**", "a/", false},
      {"a**b", "axyb", true},
      {"a/**/**/b", "a/b", true},
      {"a/**/**/b", "a/x/y/b", true},
      {"**/**/**/**/**/**/**/**/**/**/**/**/**/**/**/**/z",
       "a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y", false},
      // A name with a blank, and an escaped special byte.
      {"my notes", "doc/my notes/", true},
      {"old code/*.c", "old code/a.c", true},
      {"\\*.c", "*.c", true},
      {"\\*.c", "a.c", false},
  };
  std::vector<std::string> storage;
  for (const MatchCase& c : cases) {
    PathPattern pattern;
    ASSERT_TRUE(PathPattern::Compile(c.pattern, &pattern)) << c.pattern;
    EXPECT_EQ(pattern.Matches(PathOf(c.path, &storage)), c.matches)
        << c.pattern << " against " << c.path;
  }
}

TEST(PathPatternTest, TextThatIsNoPatternIsRefused) {
  for (const char* text : {"", "/", "//", "!keep.c", "a//b", "[ab", "a\\", "src/[x"}) {
    PathPattern pattern;
    EXPECT_FALSE(PathPattern::Compile(text, &pattern)) << text;
  }
}

TEST(PathPatternTest, GlobFoldsCaseOnlyWhenAsked) {
  EXPECT_FALSE(GlobMatches("*.txt", "A.TXT"));
  EXPECT_TRUE(GlobMatches("*.txt", "A.TXT", true));
  EXPECT_TRUE(GlobMatches("[a-c].o", "B.O", true));
  EXPECT_TRUE(GlobMatches("*a*b*c", "xxaxxbxxc"));
  EXPECT_FALSE(GlobMatches("*a*b*c", "xxaxxcxxb"));
}

}  // namespace
}  // namespace quillet::testing
