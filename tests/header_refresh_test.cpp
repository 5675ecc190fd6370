// Refreshing stamped headers and adding missing ones: what a stamped line
// matches, which run of lines the search takes, and whole files stamped
// with one description and refreshed with another, against a fake clock.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console_report.h"
#include "fake_platform.h"
#include "file_completion.h"
#include "flags.h"
#include "gest_project.h"
#include "header_refresh.h"
#include "header_search.h"
#include "memory_files.h"
#include "run_error.h"
#include "stamped_header.h"

namespace quillet::testing {
namespace {

// Tests the stamped-header machinery: a StampedHeader built from a description turns its template
// into lines whose Matches tells whether a written line carries that header, HeaderLines tables
// made from such headers feed a HeaderSearch line by line, and RefreshTest pushes whole files
// through WriteNewText with a HeaderRefresh taken from the description's REFRESH entries. The
// whole-file cases build their expected text the same way a header marker would stamp it, so a
// refresh must give exactly what a fresh stamp gives. Description is the shared record: fixed
// values, a licence that splits into two lines, and the template lines given.
Tprojet Description(std::vector<std::string> template_lines) {
  Tprojet desc;
  desc.PROJECT_NAME = "Demo";
  desc.PROJECT_BRIEF = "A demo";
  desc.PROJECT_VERSION = "1.0";
  desc.AUTHOR = "Ann";
  desc.USERSTR[1] = "team blue";
  desc.LICENCE = "MIT|Line one%Line two";
  desc.HEADER_STRINGS = std::make_shared<TStringList>(std::move(template_lines));
  return desc;
}

// ---- One stamped line -------------------------------------------------------

TEST(StampedLineTest, TextMustBeExactAndOpenFlagsTakeAnyTextWithinTheLine) {
  // `texts` lists, in line order, the text each open flag took (dates, month, year, file names);
  // exact flags such as the version or author add nothing to it.
  const struct {
    const char* name;
    std::string template_line;
    std::string line;
    bool matches;
    std::vector<std::string> texts;
  } kCases[] = {
      {"values are exact", " * Demo $PROJECT_VER$ by $AUTHOR$", " * Demo 1.0 by Ann", true, {}},
      {"another value is no match", " * Demo $PROJECT_VER$", " * Demo 1.1", false, {}},
      {"one byte more", " * Demo $PROJECT_VER$", " * Demo 1.0 ", false, {}},
      {"a date is any text", " * on $DATE$.", " * on 2025. 12. 09..", true, {"2025. 12. 09."}},
      {"a date may be empty", " * on $DATE$.", " * on .", true, {""}},
      {"a name is any text", "/* $FILE_NAME$ */", "/* old name.c */", true, {"old name.c"}},
      {"the end must be there", "/* $FILE_NAME$ */", "/* util.c", false, {}},
      {"the ends may not overlap", "a$DATE$ab", "ab", false, {}},
      {"earlier flags take the shortest text",
       "$MONTH$ $YEAR$ $DATE$",
       "Dec 2025 12/9/25 x",
       true,
       {"Dec", "2025", "12/9/25 x"}},
      {"a $ that opens no flag is text", "cost: $5 $AUTHOR$", "cost: $5 Ann", true, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The template here holds no licence, so it never splits and the stamped header has exactly
    // one line.
    StampedHeader header(Description({c.template_line}));
    ASSERT_EQ(header.lines().size(), 1u);
    std::vector<std::string_view> texts;
    // `texts` is compared only on a match, as nothing in the cases defines it otherwise.
    EXPECT_EQ(header.lines()[0].Matches(c.line, &texts), c.matches);
    if (c.matches) {
      EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.end()), c.texts);
    }
  }
}

// The licence "MIT|Line one%Line two" drops "MIT|" and breaks at "%", so three template lines
// become four: " * " joins the first licence line and "Line two" stands alone.
TEST(StampedHeaderTest, LicenceBreaksMakeLinesAndOwnTextLeavesDatesAndNamesOut) {
  StampedHeader header(Description({"/* $FILE_NAME$", " * $LICENCE$", " */"}));
  ASSERT_EQ(header.lines().size(), 4u);
  EXPECT_EQ(header.lines()[1].pieces, std::vector<std::string>{" * Line one"});
  EXPECT_EQ(header.lines()[2].pieces, std::vector<std::string>{"Line two"});
  EXPECT_EQ(header.OwnText(), 3u + 11 + 8 + 3);
  // Worked bounds: "// " plus "### " is 7 bytes of own text and is refused, while "//  " plus "###
  // " is 8 and is accepted; the author's value counts as own text, so "// Ann " (7) fails and "//
  // Ann: " (8) passes.
  EXPECT_FALSE(StampedHeader(Description({"// $FILE_NAME$", "### $DATE$"})).Searchable());
  EXPECT_TRUE(StampedHeader(Description({"//  $FILE_NAME$", "### $DATE$"})).Searchable());
  EXPECT_FALSE(StampedHeader(Description({"// $AUTHOR$ $DATE$"})).Searchable());  // "// Ann "
  EXPECT_TRUE(StampedHeader(Description({"// $AUTHOR$: $DATE$"})).Searchable());
  EXPECT_FALSE(StampedHeader(Description({})).Searchable());
}

// Places run on across template lines: the first line holds dates 0 and 1 and year 0, so the
// second line's date is number 2 and its year number 1.
TEST(StampedHeaderTest, DatesAreNumberedInTextOrderAcrossTheHeader) {
  StampedHeader header(Description({"$DATE$ $YEAR$ $DATE$", "$YEAR$ $DATE$"}));
  EXPECT_EQ(header.PlacesOfTemplateLine(0)[kPassDate], (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(header.PlacesOfTemplateLine(0)[kPassYear], (std::vector<uint32_t>{0}));
  EXPECT_EQ(header.PlacesOfTemplateLine(1)[kPassDate], (std::vector<uint32_t>{2}));
  EXPECT_EQ(header.PlacesOfTemplateLine(1)[kPassYear], (std::vector<uint32_t>{1}));
}

// ---- The search -------------------------------------------------------------

struct SearchCase {
  const char* name;
  // `first` is the index of the first fed line of the run found, `count` its length in lines, and
  // `header` the index of the template in `headers`.
  std::vector<std::vector<std::string>> headers;  // each a template of literal lines
  std::vector<std::string> lines;
  bool found;
  uint64_t first = 0;
  size_t count = 0;
  size_t header = 0;
};

TEST(HeaderSearchTest, TakesTheEarliestThenLongestThenFirstNamed) {
  const SearchCase kCases[] = {
      {"none", {{"## head one", "## head two"}}, {"x", "## head one", "y"}, false},
      {"after other lines",
       {{"## head one", "## head two"}},
       {"x", "## head one", "## head two"},
       true,
       1,
       2,
       0},
      {"a false start first",
       {{"## head one", "## head two"}},
       {"## head one", "## head one", "## head two"},
       true,
       1,
       2,
       0},
      {"periodic", {{"## a", "## a", "## b"}}, {"## a", "## a", "## a", "## b"}, true, 1, 3, 0},
      {"longest at the same line",
       {{"## head one"}, {"## head one", "## head two"}},
       {"## head one", "## head two"},
       true,
       0,
       2,
       1},
      {"earliest before longest",
       {{"## head two", "## head three"}, {"## head one", "x"}},
       {"## head one", "## head two", "## head three"},
       true,
       1,
       2,
       0},
      {"as long: first named", {{"## head one"}, {"## head one"}}, {"## head one"}, true, 0, 1, 0},
      {"only the first header", {{"## head one"}}, {"## head one", "## head one"}, true, 0, 1, 0},
  };
  for (const SearchCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each StampedHeader and HeaderLines sits behind its own unique_ptr so its address stays fixed
    // while the vectors grow; `searched` holds only raw pointers to the tables.
    std::vector<std::unique_ptr<StampedHeader>> stamped;
    std::vector<std::unique_ptr<HeaderLines>> tables;
    std::vector<const HeaderLines*> searched;
    for (const auto& lines : c.headers) {
      stamped.push_back(std::make_unique<StampedHeader>(Description(lines)));
      tables.push_back(std::make_unique<HeaderLines>(*stamped.back()));
      searched.push_back(tables.back().get());
    }
    HeaderSearch search(searched);
    for (const std::string& line : c.lines) search.Feed(line);
    // AtEnd gives the result once every line is fed, or nothing when no template matched
    // completely.
    auto found = search.AtEnd();
    ASSERT_EQ(found.has_value(), c.found);
    if (!c.found) continue;
    EXPECT_EQ(found->first, c.first);
    EXPECT_EQ(found->lines, c.count);
    EXPECT_EQ(found->header, c.header);
  }
}

TEST(HeaderSearchTest, DecidesOnlyOnceNoRunThatMayWinIsInProgress) {
  StampedHeader short_one(Description({"## head one"}));
  StampedHeader long_one(Description({"## head one", "## head two", "## head three"}));
  HeaderLines short_lines(short_one);
  HeaderLines long_lines(long_one);
  HeaderSearch search({&short_lines, &long_lines});
  search.Feed("## head one");
  EXPECT_FALSE(search.Decided());  // the longer one may still end
  EXPECT_EQ(search.EarliestStart(), 0u);
  search.Feed("## head two");
  EXPECT_FALSE(search.Decided());
  search.Feed("other");
  ASSERT_TRUE(search.Decided());
  EXPECT_EQ(search.Decided()->lines, 1u);
}

// A barrier between the two lines of the template ends the run begun by the first, so the second
// line alone starts nothing and no header is found.
TEST(HeaderSearchTest, BarrierEndsEveryRunAndManyRepeatedLinesAreFound) {
  StampedHeader header(Description({"## head one", "## head two"}));
  HeaderLines lines(header);
  HeaderSearch search({&lines});
  search.Feed("## head one");
  search.Barrier();
  search.Feed("## head two");
  EXPECT_TRUE(search.Idle());
  EXPECT_FALSE(search.AtEnd());

  // A template of many equal lines keeps its runs as bits.
  std::vector<std::string> many(300, "## same");
  // 300 equal lines then an end line; fed 1000 equal lines and the end, the only run that ends
  // there starts 300 lines back, at 1000 - 300 = 700.
  many.push_back("## end");
  StampedHeader big(Description(many));
  HeaderLines big_lines(big);
  HeaderSearch big_search({&big_lines});
  for (int i = 0; i < 1000; ++i) big_search.Feed("## same");
  big_search.Feed("## end");
  ASSERT_TRUE(big_search.AtEnd());
  EXPECT_EQ(big_search.AtEnd()->first, 700u);
}

// ---- Whole files --------------------------------------------------------------

const LocalDate kStampedOn{2025, 12, 9, 2};
const LocalDate kToday{2026, 12, 12, 6};

// The template uses every value flag, and its licence line splits into two, so a refresh must also
// rebuild lines the licence made.
const std::vector<std::string> kTemplate = {
    "/*",
    " * $PROJECT_NAME$ $PROJECT_VER$ - $FILE_NAME$ ($FILE_NAME_EXT$)",
    " * $PROJECT_BRIEF$ [$USER_1$]",
    " * Copyright (C) $YEAR$ $AUTHOR$, stamped $DATE$ ($MONTH$)",
    " * $LICENCE$",
    " */",
};
const std::string kBody = "int x;\nconst char *v = \"v\";\n";
// A long licence whose "%" breaks make many lines; the "GPL" before the first "|" is dropped, and
// one case shrinks all of it to a single line.
const std::string kGpl =
    "GPL|This program is free software; you can redistribute it%and/or modify it under the "
    "terms%of the GNU General Public License as published by%the Free Software Foundation; "
    "either version 2%of the License, or (at your option) any later%version.%%This program is "
    "distributed in the hope that%it will be useful, but WITHOUT ANY WARRANTY;%without even the "
    "implied warranty of%MERCHANTABILITY.";

class RefreshTest : public ::testing::Test {
 protected:
  // Runs after every test of the fixture, whatever the test did with descriptions.
  void TearDown() override { PROJECT_DESC_FREE(); }

  // The new text of `source` under `desc`, on `today`, read in pieces of
  // `chunk` bytes.
  std::string Run(const Tprojet& desc, const std::string& source, LocalDate today,
                  const std::string& path, LineEnds mode, size_t chunk = std::string::npos,
                  uint8_t options = 0) {
    fake_.SetToday(today);
    std::vector<std::string> notices;
    // ForRun may give no refresh; then the job gets a null refresh, and any notices it writes are
    // not checked here.
    std::optional<HeaderRefresh> refresh = HeaderRefresh::ForRun(desc, "d.cfg", &notices);
    ConsoleLines console(fake_, "quillet");
    ConsoleReport report(console, options);
    const RunSettings run{fake_, report, desc, DatesOfToday(fake_)};
    // The source is handed over in pieces of `chunk` bytes; with npos it comes in one piece, with
    // 1 byte by byte.
    MemoryReader reader(source, chunk);
    LineReader in(reader, path, kSiteSourceRead);
    std::string text;
    MemoryWriter writer(&text);
    LineWriter out(writer, path);
    FileJob job(run, path, report, in, out, writer);
    job.mode = mode;
    job.refresh = refresh ? &*refresh : nullptr;
    WriteNewText(job);
    out.Close();
    return text;
  }
  // What a header marker after `before` makes of the file, on `when`.
  std::string Stamp(const Tprojet& desc, const std::string& before, const std::string& body,
                    LocalDate when, const std::string& path, LineEnds mode) {
    // REFRESH and ADD_HEADER are cleared so that only the "$ADD_HEADER$" line placed after
    // `before` puts a header in the file.
    Tprojet plain = desc;
    plain.REFRESH.clear();
    plain.ADD_HEADER = false;
    return Run(plain, before + "$ADD_HEADER$\n" + body, when, path, mode);
  }
  // `now`, refreshing what `stamped_with` stamped.
  static Tprojet Refreshing(Tprojet now, const std::vector<Tprojet>& stamped_with,
                            bool add = false) {
    // Every older description is listed under the name "old.cfg" with a shared copy of its record.
    for (const Tprojet& old : stamped_with) {
      now.REFRESH.push_back({"old.cfg", std::make_shared<Tprojet>(old)});
    }
    now.ADD_HEADER = add;
    return now;
  }

  FakePlatform fake_;
};

// Each whole-file case runs once per line-end mode.
constexpr LineEnds kModes[] = {LineEnds::kCrLf, LineEnds::kLf, LineEnds::kKeep};

struct RoundTrip {
  const char* name;
  std::function<void(Tprojet&)> change;
  // Defaults: no text before the header, the same path when stamped and refreshed, the common
  // template and the two-line licence.
  std::string before = "";  // lines before the header
  std::string old_path = "src/util.c";
  std::string new_path = "src/util.c";
  std::vector<std::string> template_lines = kTemplate;
  std::string old_licence = "MIT|Line one%Line two";
};

// Stamped with one description, refreshed after a change to it: the file is
// the one a fresh stamp on the same date makes, and a second run changes
// nothing.
TEST_F(RefreshTest, RefreshedFileIsTheFreshStampOfTheChangedDescription) {
  const auto wording = [](Tprojet& d) {
    (*d.HEADER_STRINGS)[3] = " * (c) $YEAR$ $AUTHOR$, first stamped $DATE$";
  };
  const RoundTrip kCases[] = {
      {"version bump", [](Tprojet& d) { d.PROJECT_VERSION = "2.0"; }},
      {"project name", [](Tprojet& d) { d.PROJECT_NAME = "Quill"; }},
      {"author", [](Tprojet& d) { d.AUTHOR = "Bob Smith"; }},
      {"user text", [](Tprojet& d) { d.USERSTR[1] = "team red"; }},
      {"renamed file", [](Tprojet&) {}, "", "src/util.c", "lib/net util.c"},
      {"licence, as many lines", [](Tprojet& d) { d.LICENCE = "MIT|Line 1%Line 2"; }},
      {"licence, more lines", [](Tprojet& d) { d.LICENCE = "MIT|Line one%Line two%Line 3"; }},
      {"licence, fewer lines", [](Tprojet& d) { d.LICENCE = "MIT"; }},
      {"GPL to one SPDX line", [](Tprojet& d) { d.LICENCE = "SPDX-License-Identifier: GPL-2.0"; },
       "", "src/util.c", "src/util.c", kTemplate, kGpl},
      {"template wording", wording},
      {"template line added",
       [](Tprojet& d) { d.HEADER_STRINGS->insert(d.HEADER_STRINGS->begin() + 1, " * added"); }},
      {"template line removed",
       [](Tprojet& d) { d.HEADER_STRINGS->erase(d.HEADER_STRINGS->begin() + 2); }},
      {"after a shebang", [](Tprojet& d) { d.PROJECT_VERSION = "2.0"; }, "#!/usr/bin/tcc -run\n"},
      {"after other text", [](Tprojet& d) { d.PROJECT_VERSION = "2.0"; },
       "// generated\n/*\n * Demo\n */\n\n"},
      {"licence opens the template",
       [](Tprojet& d) { d.LICENCE = "BSD|B one%B two%B three"; },
       "",
       "src/util.c",
       "src/util.c",
       {"$LICENCE$", "// $PROJECT_NAME$ $DATE$"}},
      {"licence ends the template, fewer lines",
       [](Tprojet& d) { d.LICENCE = "MIT|only"; },
       "",
       "src/util.c",
       "src/util.c",
       {"// $PROJECT_NAME$ $PROJECT_VER$", "$LICENCE$"}},
      {"a name that holds the text after it",
       [](Tprojet& d) { d.PROJECT_VERSION = "2.0"; },
       "",
       "src/x - y.c",
       "src/x - y.c",
       {"/* $PROJECT_NAME$ $PROJECT_VER$: $FILE_NAME$ - $DATE$ */"}},
      {"one-line copyright, author",
       [](Tprojet& d) { d.AUTHOR = "Bob"; },
       "",
       "src/util.c",
       "src/util.c",
       {"// Copyright (C) $YEAR$ $AUTHOR$"}},
  };
  for (const RoundTrip& c : kCases) {
    for (LineEnds mode : kModes) {
      SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(static_cast<int>(mode)));
      Tprojet old_desc = Description(c.template_lines);
      old_desc.LICENCE = c.old_licence;
      Tprojet new_desc = old_desc;
      // HEADER_STRINGS is a shared_ptr, so a plain copy would share the template list; giving
      // new_desc its own list keeps `change` from editing the old template too.
      new_desc.HEADER_STRINGS = std::make_shared<TStringList>(*old_desc.HEADER_STRINGS);
      c.change(new_desc);
      const std::string stamped = Stamp(old_desc, c.before, kBody, kStampedOn, c.old_path, mode);
      const std::string expected = Stamp(new_desc, c.before, kBody, kStampedOn, c.new_path, mode);
      const Tprojet now = Refreshing(new_desc, {old_desc});
      // Refreshed on a later day yet compared with a stamp of the stamp day: the dates already in
      // the header must be kept as written.
      const std::string refreshed = Run(now, stamped, kToday, c.new_path, mode);
      EXPECT_EQ(refreshed, expected);
      // Reading one byte at a time must find and rewrite the same header.
      EXPECT_EQ(Run(now, stamped, kToday, c.new_path, mode, 1), expected) << "byte by byte";
      // A header refreshed once is current, so a second run must leave the text exactly as it is.
      EXPECT_EQ(Run(now, refreshed, kToday, c.new_path, mode), refreshed) << "second run";
    }
  }
}

// The current description v3 is not in REFRESH, yet a file stamped with v3 must also come out as
// its own fresh stamp, next to files stamped with v1 and v2 with their different templates.
TEST_F(RefreshTest, EachOfTwoNamedDescriptionsRefreshesItsOwnHeaders) {
  Tprojet v1 = Description(kTemplate);
  Tprojet v2 = v1;
  v2.PROJECT_VERSION = "2.0";
  v2.HEADER_STRINGS = std::make_shared<TStringList>(
      TStringList{"// $PROJECT_NAME$ $PROJECT_VER$ $YEAR$ $DATE$ $MONTH$"});
  Tprojet v3 = v1;
  v3.PROJECT_VERSION = "3.0";
  const Tprojet now = Refreshing(v3, {v1, v2});
  for (const Tprojet* old : {&v1, &v2, &v3}) {
    const std::string stamped = Stamp(*old, "", kBody, kStampedOn, "a.c", LineEnds::kLf);
    EXPECT_EQ(Run(now, stamped, kToday, "a.c", LineEnds::kLf),
              Stamp(v3, "", kBody, kStampedOn, "a.c", LineEnds::kLf));
  }
}

TEST_F(RefreshTest, DatesWithBlanksAndMarksOfAnyLocaleAreKeptWhole) {
  const struct {
    const char* locale;
    std::string short_format;
  } kLocales[] = {{"ko_KR", "%Y. %m. %d."}, {"ar_EG", "%d\u200f/%m\u200f/%Y"}};
  for (const auto& l : kLocales) {
    SCOPED_TRACE(l.locale);
    DateLocale locale = CLocaleDateNames();
    locale.user_locale = true;
    locale.short_format = l.short_format;
    fake_.SetDateLocale(locale);
    Tprojet old_desc = Description({"/* $PROJECT_NAME$ $PROJECT_VER$", " * $DATE$ $AUTHOR$ */"});
    Tprojet new_desc = old_desc;
    new_desc.PROJECT_VERSION = "2.0";
    const std::string stamped = Stamp(old_desc, "", kBody, kStampedOn, "a.c", LineEnds::kKeep);
    EXPECT_EQ(Run(Refreshing(new_desc, {old_desc}), stamped, kToday, "a.c", LineEnds::kKeep),
              Stamp(new_desc, "", kBody, kStampedOn, "a.c", LineEnds::kKeep));
  }
}

// Comments that look like the header but that no description named wrote.
const char* const kLookalikes[] = {
    "/* example.c -- usage example of the zlib compression library\n"
    " * Copyright (C) 1995-2006, 2011, 2016 Jean-loup Gailly\n"
    " * For conditions of distribution and use, see copyright notice in zlib.h\n"
    " */\nint main(void) { return 0; }\n",
    "// SPDX-License-Identifier: GPL-2.0\n/*\n * Copyright (C) 2001 Jens Axboe <axboe@kernel.dk>\n"
    " */\n#include <linux/bio.h>\n",
    "/**\n * Demo 1.0 - util.c\n * @brief does things\n */\nint f(void);\n",
    "/*\n * Vendor 4.2 - util.c (vendor/util.c)\n * Copyright (C) 2019 Ann\n */\n",
    "#!/bin/sh\n# Demo 2.0 - run.sh\n# Copyright (C) 2025 Ann\necho hi\n",
};

TEST_F(RefreshTest, TextNeverStampedIsUnchangedAndGetsTheHeaderAboveItWhenAsked) {
  const Tprojet old_desc = Description(kTemplate);
  Tprojet new_desc = old_desc;
  new_desc.PROJECT_VERSION = "2.0";
  for (const char* text : kLookalikes) {
    for (LineEnds mode : kModes) {
      SCOPED_TRACE(text);
      // The file as a run with an unrelated one-line template writes it is the reference for text
      // that must stay untouched.
      const std::string plain = Run(Description({"x"}), text, kToday, "a.c", mode);
      EXPECT_EQ(Run(Refreshing(new_desc, {old_desc}), text, kToday, "a.c", mode), plain);
      // The header goes where a marker before the first line would stand,
      // or after a first line that starts with "#!".
      const std::string source(text);
      const bool shebang = source.starts_with("#!");
      // After a shebang the header goes below its first line, so the split is just past the first
      // "\n"; otherwise at 0, above everything.
      const size_t split = shebang ? source.find('\n') + 1 : 0;
      const std::string added =
          Stamp(new_desc, source.substr(0, split), source.substr(split), kToday, "a.c", mode);
      const std::string got =
          Run(Refreshing(new_desc, {old_desc}, true), text, kToday, "a.c", mode);
      EXPECT_EQ(got, added);
      // Once added, the header is current, so a second run adding headers changes nothing.
      EXPECT_EQ(Run(Refreshing(new_desc, {old_desc}, true), got, kToday, "a.c", mode), got);
    }
  }
}

TEST_F(RefreshTest, AddedHeaderEndsAsTheFirstLineAndOnlyCurrentHeadersCountWithoutRefresh) {
  Tprojet desc = Description({"// $PROJECT_NAME$ $PROJECT_VER$ $DATE$"});
  desc.ADD_HEADER = true;
  // With kKeep the added header takes the line end of the file's first line, here "\r\n"; an empty
  // file gets "\n".
  EXPECT_EQ(Run(desc, "a\r\nb\n", kToday, "a.c", LineEnds::kKeep),
            "// Demo 1.0 12/12/26\r\na\r\nb\n");
  EXPECT_EQ(Run(desc, "", kToday, "a.c", LineEnds::kKeep), "// Demo 1.0 12/12/26\n");
  // A shebang without a line end gets "\n" before the header placed after it.
  EXPECT_EQ(Run(desc, "#!/bin/sh", kToday, "a.c", LineEnds::kKeep),
            "#!/bin/sh\n// Demo 1.0 12/12/26\n");
  // A current header anywhere, or a marker, keeps the file as it is.
  EXPECT_EQ(Run(desc, "x\n// Demo 1.0 1/1/20\n", kToday, "a.c", LineEnds::kKeep),
            "x\n// Demo 1.0 1/1/20\n");
  // A marker in the file is stamped where it stands, so no second header comes at the top.
  EXPECT_EQ(Run(desc, "x\n$ADD_HEADER$\n", kToday, "a.c", LineEnds::kKeep),
            "x\n// Demo 1.0 12/12/26\n");
  // A stale header is not the current one: without Refresh, a second comes.
  EXPECT_EQ(Run(desc, "// Demo 0.9 1/1/20\n", kToday, "a.c", LineEnds::kKeep),
            "// Demo 1.0 12/12/26\n// Demo 0.9 1/1/20\n");
}

// About 200 KiB of filler separate the old header from a marker at the end; the result must be
// what the new description alone makes, with no REFRESH: the marker stamps and the old header
// stays.
TEST_F(RefreshTest, MarkerAnywhereStampsAsTodayAndLeavesTheOldHeader) {
  const Tprojet old_desc = Description(kTemplate);
  Tprojet new_desc = old_desc;
  new_desc.PROJECT_VERSION = "2.0";
  const std::string stamped = Stamp(old_desc, "", kBody, kStampedOn, "a.c", LineEnds::kLf);
  std::string filler;
  while (filler.size() < 200 * 1024) filler += "int filler" + std::to_string(filler.size()) + ";\n";
  const std::string source = stamped + filler + "// $ADD_HEADER$\n";
  EXPECT_EQ(Run(Refreshing(new_desc, {old_desc}, true), source, kToday, "a.c", LineEnds::kLf),
            Run(new_desc, source, kToday, "a.c", LineEnds::kLf));
}

// The old header is the whole file and ends without a line end; the refreshed one must end the
// same way.
TEST_F(RefreshTest, HeaderThatEndsTheFileKeepsHavingNoLineEnd) {
  const Tprojet old_desc = Description({"// $PROJECT_NAME$ $PROJECT_VER$", "// end of header"});
  Tprojet new_desc = old_desc;
  new_desc.PROJECT_VERSION = "2.0";
  EXPECT_EQ(Run(Refreshing(new_desc, {old_desc}), "// Demo 1.0\r\n// end of header", kToday, "a.c",
                LineEnds::kKeep),
            "// Demo 2.0\r\n// end of header");
}

// The three runs give a stale header, a current one and none; each then reports 3 flags: name,
// version and date of the new header.
TEST_F(RefreshTest, VerboseRunTellsRefreshedUpToDateAndAdded) {
  const Tprojet old_desc = Description({"// $PROJECT_NAME$ $PROJECT_VER$ ($DATE$)"});
  Tprojet new_desc = old_desc;
  new_desc.PROJECT_VERSION = "2.0";
  const Tprojet now = Refreshing(new_desc, {old_desc}, true);
  const uint8_t verbose = VERBOSE | CONSOLE_MODE;
  Run(now, "// Demo 1.0 (x)\n", kToday, "a.c", LineEnds::kLf, std::string::npos, verbose);
  Run(now, "// Demo 2.0 (x)\n", kToday, "a.c", LineEnds::kLf, std::string::npos, verbose);
  Run(now, "int x;\n", kToday, "a.c", LineEnds::kLf, std::string::npos, verbose);
  EXPECT_EQ(fake_.out(),
            "-------> Header refreshed !\n-------> 3 Flag(s) found !\n"
            "-------> Header up to date !\n-------> 3 Flag(s) found !\n"
            "-------> Header added !\n-------> 3 Flag(s) found !\n");
}

}  // namespace
}  // namespace quillet::testing
