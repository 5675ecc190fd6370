// Refreshing stamped headers: what the template's lines match, which run of
// lines the search takes, and the new text of whole files, against a fixed
// clock (12 December 2026) and the C date locale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "file_completion.h"
#include "flags.h"
#include "gest_project.h"
#include "header_pattern.h"
#include "header_refresh.h"
#include "memory_files.h"
#include "run_error.h"

namespace quillet::testing {
namespace {

// ---- The pattern of one line ------------------------------------------------

struct MatchCase {
  const char* name;
  std::string template_line;
  std::string line;
  bool matches;
};

TEST(HeaderPatternTest, OneTemplateLineMatchesWhatItsFlagsCouldHaveMade) {
  const MatchCase kCases[] = {
      {"text only, equal", " * Header text", " * Header text", true},
      {"text only, one byte more", " * Header text", " * Header text ", false},
      {"flag stands for any text", " * Project $PROJECT_NAME$ v$PROJECT_VER$",
       " * Project Old name v0.9-beta", true},
      {"flag stands for nothing", " * Project $PROJECT_NAME$ v$PROJECT_VER$", " * Project  v",
       true},
      {"prefix edited", " * Project $PROJECT_NAME$", " ** Project Demo", false},
      {"suffix missing", "/* $FILE_NAME$ */", "/* util.c", false},
      {"flags side by side", "[$AUTHOR$$YEAR$]", "[Ann2019]", true},
      {"a $ that opens no flag is text", "cost: $5 $AUTHOR$", "cost: $5 Ann", true},
      {"marker text in a template is text", "// $ADD_HEADER$ $AUTHOR$", "// Ann", false},
      {"text repeated inside a value", "by $AUTHOR$ by $AUTHOR$", "by by by by", true},
      {"the end must be the template's end", "a$AUTHOR$ab", "aab", true},
      {"overlapping end", "a$AUTHOR$ab", "ab", false},
  };
  for (const MatchCase& c : kCases) {
    SCOPED_TRACE(c.name);
    HeaderPattern pattern(TStringList{c.template_line});
    HeaderSearch search(pattern);
    search.Feed(c.line);
    EXPECT_EQ(search.AtEnd().has_value(), c.matches);
  }
}

TEST(HeaderPatternTest, TemplateTextLeavesFlagsOut) {
  EXPECT_EQ(HeaderPattern(TStringList{"/* $PROJECT_NAME$ */", "$LICENCE$"}).TemplateText(), 6u);
  EXPECT_EQ(HeaderPattern(TStringList{"$AUTHOR$$DATE$", "", "$LICENCE$"}).TemplateText(), 0u);
  EXPECT_FALSE(HeaderPattern(TStringList{"// $AUTHOR$", "### $DATE$"}).Searchable());  // 7 bytes
  EXPECT_TRUE(HeaderPattern(TStringList{"// $AUTHOR$", "#### $DATE$"}).Searchable());  // 8 bytes
  EXPECT_FALSE(HeaderPattern(TStringList{}).Searchable());
}

// ---- The search ---------------------------------------------------------------

struct SearchCase {
  const char* name;
  std::vector<std::string> template_lines;
  std::vector<std::string> lines;
  bool found;
  uint64_t first;
  uint64_t last;
};

TEST(HeaderSearchTest, FindsTheEarliestThenShortestRun) {
  const std::vector<std::string> kLicenceTemplate = {"/*", " * $PROJECT_NAME$", " * $LICENCE$",
                                                     " */"};
  const SearchCase kCases[] = {
      {"at the top", kLicenceTemplate, {"/*", " * Demo", " * MIT", " */", "int x;"}, true, 0, 3},
      {"licence over three lines",
       kLicenceTemplate,
       {"#!/bin/x", "/*", " * Demo", " * L1", "L2", "L3", " */", "x"},
       true,
       1,
       6},
      {"shortest: the licence ends at the first closing line",
       kLicenceTemplate,
       {"/*", " * Demo", " * MIT", " */", " */"},
       true,
       0,
       3},
      {"a false start before the header",
       kLicenceTemplate,
       {"/*", "/*", " * Demo", " * MIT", " */"},
       true,
       1,
       4},
      {"the first of two headers",
       kLicenceTemplate,
       {"/*", " * A", " * MIT", " */", "/*", " * B", " * MIT", " */"},
       true,
       0,
       3},
      {"never closed", kLicenceTemplate, {"/*", " * Demo", " * MIT", "int x;"}, false, 0, 0},
      {"a line missing", kLicenceTemplate, {"/*", " * MIT", " */"}, false, 0, 0},
      {"licence and text on one template line",
       {"// $LICENCE$ (c) $AUTHOR$", "// end of header"},
       {"// A", "B", "C (c) Ann", "// end of header"},
       true,
       0,
       3},
      {"two licences on one template line",
       {"## $LICENCE$ | $LICENCE$ ##", "## end ##"},
       {"## a", "b | c", "d ##", "## end ##"},
       true,
       0,
       3},
  };
  for (const SearchCase& c : kCases) {
    SCOPED_TRACE(c.name);
    HeaderPattern pattern(TStringList(c.template_lines.begin(), c.template_lines.end()));
    HeaderSearch search(pattern);
    for (const std::string& line : c.lines) search.Feed(line);
    std::optional<HeaderSearch::Found> found = search.AtEnd();
    ASSERT_EQ(found.has_value(), c.found);
    if (!c.found) continue;
    EXPECT_EQ(found->first, c.first);
    EXPECT_EQ(found->last, c.last);
  }
}

TEST(HeaderSearchTest, DecidesOnlyWhenNoEarlierRunCanStillEnd) {
  // A run from line 0 is still open in the licence when one from line 2
  // ends; the earlier one wins once it ends too.
  HeaderPattern pattern(TStringList{"## $PROJECT_NAME$", "## $LICENCE$", "## end"});
  HeaderSearch search(pattern);
  search.Feed("## A");
  search.Feed("## L1");
  EXPECT_FALSE(search.Decided());
  EXPECT_EQ(search.EarliestStart(), 0u);
  search.Feed("## end");
  ASSERT_TRUE(search.Decided());
  EXPECT_EQ(search.Decided()->first, 0u);
  EXPECT_EQ(search.Decided()->last, 2u);
}

TEST(HeaderSearchTest, BarrierAndForgetEndRuns) {
  HeaderPattern pattern(TStringList{"## $PROJECT_NAME$", "## $LICENCE$", "## end"});
  HeaderSearch search(pattern);
  search.Feed("## A");
  search.Barrier();
  EXPECT_EQ(search.EarliestStart(), 2u);
  search.Feed("## B");
  search.Feed("## L");
  search.Forget(2);
  search.Feed("## end");
  EXPECT_FALSE(search.AtEnd());
}

// Dates are as short as they can be, names as long: each is told from the
// text around it even when the other holds that text.
TEST(HeaderPatternTest, DatesFoundBesideNamesThatHoldTheSameText) {
  struct Case {
    const char* name;
    std::string template_line;
    std::string line;
    std::string date;
  };
  const Case kCases[] = {
      {"date before a name holding the separator", "// $DATE$ by $AUTHOR$", "// 1/2/19 by Jo by Al",
       "1/2/19"},
      {"name holding the separator before a date", "// $AUTHOR$ on $YEAR$.",
       "// Jo on Tue on 2019.", "2019"},
      {"date against a name, no text between", "// $AUTHOR$$YEAR$ end", "// Ann2019 end",
       "Ann2019"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HeaderPattern pattern(TStringList{c.template_line});
    auto texts = GapTexts(pattern, {{c.line, LineEnd::kLf}});
    ASSERT_TRUE(texts);
    std::string found;
    for (size_t g = 0; g < texts->size(); ++g) {
      if (pattern.gaps()[g].holds_date) found = (*texts)[g];
    }
    EXPECT_EQ(found, c.date);
  }
}

// ---- Whole files ------------------------------------------------------------

const char* const kTemplate[] = {
    "/*",
    " * $PROJECT_NAME$ $PROJECT_VER$ - $FILE_NAME$ in $FILE_NAME_EXT$",
    " * $AUTHOR$, $MONTH$ $YEAR$ ($DATE$)",
    " * $LICENCE$",
    " */",
};

// Stamped on 9 December 2025 from version 1.0, as src/util.c.
const std::string kOldHeader =
    "/*\n"
    " * Demo 1.0 - util.c in src/util.c\n"
    " * Ann, Dec 2025 (12/9/25)\n"
    " * Line one\n"
    "Line two\n"
    " */\n";
const std::string kBody = "int x;\nconst char *v = \"$PROJECT_VER$\";\n";
const std::string kBodyNow = "int x;\nconst char *v = \"2.0\";\n";

class RefreshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitShortDateFormat(fake_);
    fake_.SetToday({2026, 12, 12, 6});
    PROJECTDESC.PROJECT_NAME = "Demo";
    PROJECTDESC.PROJECT_VERSION = "2.0";
    PROJECTDESC.AUTHOR = "Ann";
    PROJECTDESC.LICENCE = "MIT|Line one%Line two";
    PROJECTDESC.HEADER_STRINGS =
        std::make_shared<TStringList>(std::begin(kTemplate), std::end(kTemplate));
  }
  void TearDown() override { PROJECT_DESC_FREE(); }

  // The new text of `source` at `path`, read in pieces of `chunk` bytes.
  static std::string Refreshed(const std::string& source, LineEnds mode = LineEnds::kKeep,
                               const std::string& path = "src/util.c",
                               size_t chunk = std::string::npos, uint8_t options = 0) {
    PROJECTDESC.FILENAME = path;
    HeaderRefresh refresh(*PROJECTDESC.HEADER_STRINGS);
    MemoryReader reader(source, chunk);
    LineReader in(reader, path, kSiteSourceRead);
    std::string text;
    MemoryWriter writer(&text);
    LineWriter out(writer, path);
    WriteNewText({in, out, writer, options, mode, &refresh});
    out.Close();
    return text;
  }

  FakePlatform fake_;
};

struct FileCase {
  const char* name;
  std::function<void()> change;  // of the description or the clock, before the run
  std::string source;
  std::string expected;
  std::string path = "src/util.c";
  LineEnds mode = LineEnds::kKeep;
  // Refreshing the new text changes nothing; not so where a marker made a
  // second header, which the next run finds after the old one.
  bool settled = true;
};

std::string Header(const std::string& version, const std::string& name, const std::string& path,
                   const std::string& author_line, const std::string& licence,
                   const std::string& end = "\n") {
  return "/*" + end + " * Demo " + version + " - " + name + " in " + path + end + " * " +
         author_line + end + " * " + licence + end + " */" + end;
}

TEST_F(RefreshTest, HeaderFoundIsWrittenAsTheTemplateExpandsNowWithItsDatesKept) {
  const std::string kAnnOld = "Ann, Dec 2025 (12/9/25)";
  std::string kFiller;
  while (kFiller.size() < 150 * 1024)
    kFiller += "/ not a header " + std::to_string(kFiller.size()) + "\n";
  const std::string kCrHeader =
      Header("2.0", "util.c", "src/util.c", kAnnOld, "Line one\rLine two", "\r");
  const std::string kTwoLines = "Line one\nLine two";
  const std::string kNowHeader = Header("2.0", "util.c", "src/util.c", kAnnOld, kTwoLines);
  const std::vector<FileCase> kCases = {
      {"version bump", [] {}, kOldHeader + kBody,
       Header("2.0", "util.c", "src/util.c", kAnnOld, kTwoLines) + kBodyNow},
      {"renamed file", [] {}, kOldHeader + kBody,
       Header("2.0", "net_util.c", "lib/net_util.c", kAnnOld, kTwoLines) + kBodyNow,
       "lib/net_util.c"},
      {"licence with more lines", [] { PROJECTDESC.LICENCE = "MIT|Line one%Line two%Line three"; },
       kOldHeader + kBody,
       Header("2.0", "util.c", "src/util.c", kAnnOld, kTwoLines + "\nLine three") + kBodyNow},
      {"licence with fewer lines", [] { PROJECTDESC.LICENCE = "MIT"; }, kOldHeader + kBody,
       Header("2.0", "util.c", "src/util.c", kAnnOld, "MIT") + kBodyNow},
      {"changed author", [] { PROJECTDESC.AUTHOR = "Bob Smith"; }, kOldHeader + kBody,
       Header("2.0", "util.c", "src/util.c", "Bob Smith, Dec 2025 (12/9/25)", kTwoLines) +
           kBodyNow},
      {"dates edited by hand are kept", [] {},
       Header("1.0", "util.c", "src/util.c", "Ann, March 2019 (first release)", kTwoLines) + kBody,
       Header("2.0", "util.c", "src/util.c", "Ann, March 2019 (first release)", kTwoLines) +
           kBodyNow},
      {"after a shebang and a blank line", [] {}, "#!/usr/bin/tcc -run\n\n" + kOldHeader + kBody,
       "#!/usr/bin/tcc -run\n\n" + Header("2.0", "util.c", "src/util.c", kAnnOld, kTwoLines) +
           kBodyNow},
      {"after a long stretch of code", [] {}, kFiller + kOldHeader + "int x;\n",
       kFiller + Header("2.0", "util.c", "src/util.c", kAnnOld, kTwoLines) + "int x;\n"},
      {"after a comment that starts like it", [] {}, "/*\n * note\n */\n" + kOldHeader + kBody,
       "/*\n * note\n */\n" + Header("2.0", "util.c", "src/util.c", kAnnOld, kTwoLines) + kBodyNow},
      {"only the first of two headers", [] {}, kOldHeader + kOldHeader,
       Header("2.0", "util.c", "src/util.c", kAnnOld, kTwoLines) + kOldHeader},
      {"up to date: the same bytes", [] {},
       Header("2.0", "util.c", "src/util.c", kAnnOld, kTwoLines) + kBodyNow,
       Header("2.0", "util.c", "src/util.c", kAnnOld, kTwoLines) + kBodyNow},
      {"template text edited by hand: left alone", [] {},
       Header("1.0", "util.c", "src/util.c", kAnnOld, kTwoLines).replace(3, 3, " ** ") + kBody,
       Header("1.0", "util.c", "src/util.c", kAnnOld, kTwoLines).replace(3, 3, " ** ") + kBodyNow},
      {"a line removed: left alone", [] {}, "/*\n * Demo 1.0 - util.c in src/util.c\n */\n" + kBody,
       "/*\n * Demo 1.0 - util.c in src/util.c\n */\n" + kBodyNow},
      {"near miss, never closed: left alone", [] {}, kOldHeader.substr(0, 64) + kBody,
       kOldHeader.substr(0, 64) + kBodyNow},
      {"an include line is no header's", [] {},
       "/*\n * Demo 1.0 - $EXTERN_FILE$ nowhere.txt in src/util.c\n * Ann, Dec 2025 (12/9/25)\n"
       " * MIT\n */\n",
       "/*\n * Ann, Dec 2025 (12/9/25)\n * MIT\n */\n"},
      {"a marker: stamped as it says, the old header kept", [] {},
       kOldHeader + "// $ADD_HEADER$\n" + kBody,
       kOldHeader + Header("2.0", "util.c", "src/util.c", "Ann, Dec 2026 (12/12/26)", kTwoLines) +
           kBodyNow,
       "src/util.c", LineEnds::kKeep, false},
      {"LF mode over CR LF lines", [] {},
       Header("1.0", "util.c", "src/util.c", kAnnOld, kTwoLines, "\r\n") + "int x;\r\n",
       Header("2.0", "util.c", "src/util.c", kAnnOld, kTwoLines) + "int x;\n", "src/util.c",
       LineEnds::kLf},
      {"CR LF mode over LF lines", [] {}, kOldHeader + "int x;\n",
       Header("2.0", "util.c", "src/util.c", kAnnOld, "Line one\r\nLine two", "\r\n") +
           "int x;\r\n",
       "src/util.c", LineEnds::kCrLf},
      {"Keep: ends as the header's first line", [] {},
       "/*\r\n * Demo 1.0 - util.c in src/util.c\n * Ann, Dec 2025 (12/9/25)\r * Line one\n"
       "Line two\n */\nint x;\n",
       Header("2.0", "util.c", "src/util.c", kAnnOld, "Line one\r\nLine two", "\r\n") + "int x;\n"},
      {"Keep: at the end without a line end, after a CR LF line", [] {},
       "// first\r\n" + kNowHeader.substr(0, kNowHeader.size() - 1),
       "// first\r\n" + kNowHeader.substr(0, kNowHeader.size() - 1)},
      {"an old closing line: the code after it is no licence", [] {},
       kOldHeader.substr(0, kOldHeader.size() - 4) + "*****/\n#include \"util.h\"\nint u;\n" +
           "/* Returns a - b,\n * for the caller.\n */\n",
       kOldHeader.substr(0, kOldHeader.size() - 4) + "*****/\n#include \"util.h\"\nint u;\n" +
           "/* Returns a - b,\n * for the caller.\n */\n"},
      {"Keep: lone CRs, the last line end a CR LF", [] {}, kCrHeader + "\nint x;\r",
       kCrHeader + "int x;\r"},
      {"Keep: a header that ends the file without a line end", [] {},
       kOldHeader.substr(0, kOldHeader.size() - 1),
       Header("2.0", "util.c", "src/util.c", kAnnOld, kTwoLines)
           .substr(0, Header("2.0", "util.c", "src/util.c", kAnnOld, kTwoLines).size() - 1)},
  };
  for (const FileCase& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.change();
    const std::string once = Refreshed(c.source, c.mode, c.path);
    EXPECT_EQ(once, c.expected);
    // Read a byte at a time, the lines cross every buffer's end.
    EXPECT_EQ(Refreshed(c.source, c.mode, c.path, 1), once);
    // With -v a header up to date is found by the search, not by its bytes.
    EXPECT_EQ(Refreshed(c.source, c.mode, c.path, std::string::npos, VERBOSE | CONSOLE_MODE), once);
    if (c.settled) {
      EXPECT_EQ(Refreshed(once, c.mode, c.path), once);
      EXPECT_EQ(Refreshed(once, c.mode, c.path, std::string::npos, VERBOSE | CONSOLE_MODE), once);
    }
  }
}

TEST_F(RefreshTest, LicenceAtTheTemplatesEndIsNotWrittenAgainAndAgain) {
  // Nothing of the template follows the licence: the shortest run ends with
  // its first line, but a file that goes on with today's header holds it.
  PROJECTDESC.HEADER_STRINGS = std::make_shared<TStringList>(
      TStringList{"# $PROJECT_NAME$ $PROJECT_VER$ - $FILE_NAME$", "# $LICENCE$"});
  PROJECTDESC.LICENCE = "MIT%# Copyright (c) the authors%# All rights reserved";
  const std::string now =
      "# Demo 2.0 - util.sh\n# MIT\n# Copyright (c) the authors\n# All rights reserved\n";
  const std::string body = "echo hi\n";
  EXPECT_EQ(Refreshed(now + body, LineEnds::kKeep, "util.sh"), now + body);
  // A version bump: the licence's lines after the first stay its own.
  const std::string bumped =
      "# Demo 1.0 - util.sh\n# MIT\n# Copyright (c) the authors\n# All rights reserved\n";
  EXPECT_EQ(Refreshed(bumped + body, LineEnds::kKeep, "util.sh"), now + body);
  // A licence that grew: the lines it shares with the new one are its own.
  const std::string older = "# Demo 1.0 - util.sh\n# MIT\n# Copyright (c) the authors\n";
  const std::string once = Refreshed(older + body, LineEnds::kKeep, "util.sh");
  EXPECT_EQ(once, now + body);
  EXPECT_EQ(Refreshed(once, LineEnds::kKeep, "util.sh"), once);
  // Ending the file without a line end, it still ends so.
  const std::string last = now.substr(0, now.size() - 1);
  EXPECT_EQ(Refreshed(last, LineEnds::kKeep, "util.sh"), last);
  EXPECT_EQ(Refreshed(bumped.substr(0, bumped.size() - 1), LineEnds::kKeep, "util.sh"), last);
}

TEST_F(RefreshTest, CommentShapedLikeTheTemplateWithNoValueOfTodayIsNoHeader) {
  // Every value differs from today's: an ordinary comment, left alone; the
  // search goes on and finds the header after it.
  const std::string comment = "/*\n * Returns 1 - a.c in b\n * c, d e (f)\n * the sum\n */\n";
  EXPECT_EQ(Refreshed(comment + "int x;\n"), comment + "int x;\n");
  EXPECT_EQ(
      Refreshed(comment + kOldHeader + "int x;\n"),
      comment +
          Header("2.0", "util.c", "src/util.c", "Ann, Dec 2025 (12/9/25)", "Line one\nLine two") +
          "int x;\n");
  // A value of today's, the author's, is enough.
  const std::string only_author = "/*\n * X 1 - a.c in b\n * Ann, d e (f)\n * MIT\n */\n";
  EXPECT_NE(Refreshed(only_author), only_author);
}

TEST_F(RefreshTest, LicenceThatStartsTheTemplateIsTodaysOrNone) {
  // Nothing tells where a licence that opens the header begins: the lines
  // before it, a shebang, are not taken for it.
  PROJECTDESC.HEADER_STRINGS = std::make_shared<TStringList>(
      TStringList{"$LICENCE$", "# -- $PROJECT_NAME$ $PROJECT_VER$ - $FILE_NAME$ --"});
  PROJECTDESC.LICENCE = "SPDX|# SPDX-License-Identifier: MIT";
  const std::string source =
      "#!/bin/sh\n# SPDX-License-Identifier: MIT\n# -- Demo 1.0 - run.sh --\necho hi\n";
  EXPECT_EQ(Refreshed(source, LineEnds::kKeep, "run.sh"),
            "#!/bin/sh\n# SPDX-License-Identifier: MIT\n# -- Demo 2.0 - run.sh --\necho hi\n");
}

TEST_F(RefreshTest, DateTextThatHoldsTheTextAfterItIsCutTheSameWayOnEveryPath) {
  PROJECTDESC.HEADER_STRINGS = std::make_shared<TStringList>(
      TStringList{"/* $PROJECT_NAME$ $PROJECT_VER$", " * Stamped $DATE$ $AUTHOR$", " */"});
  PROJECTDESC.AUTHOR = "Ada Example";
  for (const std::string version : {"2.0", "1.0"}) {
    const std::string source =
        "/* Demo " + version + "\n * Stamped 1 March 2020 Ada Example\n */\nint a;\n";
    const std::string plain = Refreshed(source);
    EXPECT_EQ(
        Refreshed(source, LineEnds::kKeep, "src/util.c", std::string::npos, VERBOSE | CONSOLE_MODE),
        plain);
    EXPECT_EQ(Refreshed(source, LineEnds::kKeep, "src/util.c", 7), plain);
    EXPECT_EQ(Refreshed(plain), plain);
  }
}

TEST_F(RefreshTest, MarkerFarBeyondTheHeaderIsSeenAhead) {
  std::string filler;
  while (filler.size() < 200 * 1024)
    filler += "int filler_line_" + std::to_string(filler.size()) + ";\n";
  const std::string with_marker = kOldHeader + filler + "// $ADD_HEADER$\n";
  std::string out = Refreshed(with_marker);
  EXPECT_EQ(out.substr(0, kOldHeader.size()), kOldHeader);
  EXPECT_NE(out.find("Demo 2.0"), std::string::npos);
  EXPECT_EQ(Refreshed(with_marker, LineEnds::kKeep, "src/util.c", 4096), out);

  out = Refreshed(kOldHeader + filler);
  EXPECT_EQ(out,
            Header("2.0", "util.c", "src/util.c", "Ann, Dec 2025 (12/9/25)", "Line one\nLine two") +
                filler);
}

TEST_F(RefreshTest, HeaderLongerThanWhatIsHeldIsNotFound) {
  // A licence of two million lines would hold them all.
  std::string source = "/*\n * Demo 1.0 - util.c in src/util.c\n * Ann, x (y)\n * L\n";
  std::string long_licence;
  for (int i = 0; i < 100000; ++i) long_licence += "licence line\n";
  source += long_licence + " */\n";
  EXPECT_EQ(Refreshed(source), source);
}

}  // namespace
}  // namespace quillet::testing
