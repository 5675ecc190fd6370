// Near misses in a description: item names and flags that are close to ours
// without being ours are each warned of once, with the file and the line;
// names of ours, in any letter case where the loader takes them, and words
// far from all of them pass in silence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "description_review.h"
#include "near_miss.h"

namespace quillet {
namespace {

std::string Description(const std::string& items, const std::string& header) {
  return "[Description]\nProject_name = Demo\n" + items + "[Header]\n" + header;
}

TEST(DescriptionReview, WarnsOfEachNearMissWithItsLine) {
  struct Row {
    std::string items;   // lines after Project_name (line 3 on)
    std::string header;  // template lines, after the [Header] line
    std::vector<std::string> warnings;
  };
  const std::string at = "desc.cfg:";
  const Row rows[] = {
      {"Line_end = Keep\n",
       "",
       {at +
        "3: warning: \"Line_end\" is not an item of [Description], did you mean \"Line_ends\"?"}},
      {"License = MIT\n",
       "",
       {at + "3: warning: \"License\" is not an item of [Description], did you mean \"Licence\"?"}},
      {"Autor = Ada\n",
       "",
       {at + "3: warning: \"Autor\" is not an item of [Description], did you mean \"Author\"?"}},
      {"project_Verison = 1\n",
       "",
       {at + "3: warning: \"project_Verison\" is not an item of [Description], did you mean "
             "\"Project_version\"?"}},
      {"Extension = .c\n",
       "",
       {at +
        "3: warning: \"Extension\" is not an item of [Description], did you mean \"Extensions\"?"}},
      {"",
       "/* $LICENSE$ */\n",
       {at + "4: warning: \"$LICENSE$\" is not a flag, did you mean \"$LICENCE$\"?"}},
      {"",
       "x\n/* $FILENAME$ */\n",
       {at + "5: warning: \"$FILENAME$\" is not a flag, did you mean \"$FILE_NAME$\"?"}},
      {"",
       "// $add_header$\n",
       {at + "4: warning: \"$add_header$\" is not a flag, did you mean \"$ADD_HEADER$\"?"}},
      // In a value, the licence included; one warning for a word said twice on a line.
      {"Licence = (c) $AUTOR$ $AUTOR$\n",
       "",
       {at + "3: warning: \"$AUTOR$\" is not a flag, did you mean \"$AUTHOR$\"?"}},
      {"User_1 = $YEARS$\n",
       "$AUTHOR$$DATA$\n",
       {at + "3: warning: \"$YEARS$\" is not a flag, did you mean \"$YEAR$\"?",
        at + "5: warning: \"$DATA$\" is not a flag, did you mean \"$DATE$\"?"}},
      // Ours, in any letter case the loader takes for items; flags exact.
      {"LINE_ENDS = Keep\nlicence = MIT\nAdd_header = Yes\nExclude = x\nGit_ignored = No\n"
       "Extensions = .c\nRefresh = No\nUser_4 = u\n",
       "/* $PROJECT_NAME$ $LICENCE$ $FILE_NAME_EXT$ $USER_4$ $EXTERN_FILE$ */\n",
       {}},
      // Far from every name: silent.
      {"Colour = red\nName = x\nVersion = 2\n",
       "# $HOME$ $NAME$ $PATH$ $1$ $TIME$ $PROJECT_VERSION$ $ $ $$ $A B$\n",
       {}},
      // Outside [Description], and comments: not looked at.
      {"[Other]\nLicense = x\n;Autor = y\n", "", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.items + row.header);
    DescriptionReview review = ReviewDescription("desc.cfg", Description(row.items, row.header));
    EXPECT_EQ(review.warnings, row.warnings);
  }
}

TEST(DescriptionReview, TellsWhetherLineEndsAreGiven) {
  EXPECT_FALSE(ReviewDescription("d", Description("", "")).line_ends_given);
  EXPECT_FALSE(ReviewDescription("d", Description("Line_end = Keep\n", "")).line_ends_given);
  EXPECT_TRUE(ReviewDescription("d", Description("line_ends = CRLF\n", "")).line_ends_given);
  // A template line is no item.
  EXPECT_FALSE(ReviewDescription("d", Description("", "Line_ends = Keep\n")).line_ends_given);
}

TEST(NearMiss, TwoEditsForLongNamesOneForShortOnes) {
  const std::vector<std::string> names = {"DATE", "YEAR", "FILE_NAME", "FILE_NAME_EXT"};
  EXPECT_EQ(NearMiss("DATA", names, false), "DATE");
  EXPECT_EQ(NearMiss("NAME", names, false), "");  // two from DATE: too far for a short name
  EXPECT_EQ(NearMiss("FILENAM", names, false), "FILE_NAME");
  EXPECT_EQ(NearMiss("FILENAMEEXT", names, false), "FILE_NAME_EXT");
  EXPECT_EQ(NearMiss("date", names, false), "DATE");
  EXPECT_EQ(NearMiss("date", names, true), "");
  EXPECT_EQ(NearMiss("FILE_NAME", names, false), "");
  EXPECT_EQ(EditsIgnoringCase("Autor", "AUTHOR"), 1u);
  EXPECT_EQ(EditsIgnoringCase("", "ab"), 2u);
}

}  // namespace
}  // namespace quillet
