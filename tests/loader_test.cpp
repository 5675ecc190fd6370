// The project description loader and the language listing.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "gest_project.h"
#include "language_mgt.h"
#include "run_binary.h"
#include "run_error.h"

namespace quillet::testing {
namespace {

using Lines = std::vector<std::string>;

// The five required items, each valid, in the order the loader checks them; "c" selects language
// row 1. Tests append optional items after this block.
const char kItems[] =
    "Project_name=Demo\n"
    "Project_brief=A demo project\n"
    "Project_version=1.0\n"
    "Author=Jane Doe\n"
    "Language=c\n";

// A complete description: the items given, then a one-line template.
std::string Desc(const std::string& items = kItems) {
  // The one-line template is what Template() is compared with after a good load, so a test can
  // tell that an added item did not leak into the template.
  return "[Description]\n" + items + "[Header]\n// $PROJECT_NAME$\n";
}

// Fixture around the global record PROJECTDESC: it is freed before and after each test, so every
// test starts with no template list (HEADER_STRINGS null) and leaves nothing behind for the next.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { PROJECT_DESC_FREE(); }
  void TearDown() override { PROJECT_DESC_FREE(); }

  // Overwrites desc.cfg on each call, so one test can load many descriptions in turn. retour_ is
  // preset to stale text so the assertions can show that the loader always replaces it: with "" on
  // code 0, or with the failing item's message otherwise.
  int32_t Load(const std::string& bytes) {
    dir_.Write("desc.cfg", bytes);
    retour_ = "stale text";
    return LOAD_PROJECT_DESC(dir_.Path("desc.cfg"), retour_, DefaultFileSystem());
  }

  // A null list maps to the sentinel "<no list>", so "no list at all" and "an empty list" stay
  // distinguishable. A failed load compares equal to Lines{}, which means a list exists but holds
  // no lines.
  Lines Template() const {
    return PROJECTDESC.HEADER_STRINGS ? *PROJECTDESC.HEADER_STRINGS : Lines{"<no list>"};
  }

  TempDir dir_;
  std::string retour_;
};

// One loader failure: the description bytes, the expected return code and the expected retour
// text.
struct CodeCase {
  const char* name;
  std::string bytes;
  int32_t code;
  std::string retour;
};

// Messages as the loader writes them; the tests compare whole strings, so spacing and punctuation
// must match byte for byte.
const std::string kName = "Error inside Description File for item \"Project_name\"";
const std::string kBrief = "Error inside Description File for item \"Project_brief\"";
const std::string kVersion = "Error inside Description File for item \"Project_version\"";
const std::string kAuthor = "Error inside Description File for item \"Author\"";
const std::string kLanguageMissing =
    "Error inside Description File , item \"Language\" is missing!";
const std::string kNoHeader = "Error inside Description File, missing \"[Header]\" section !";
// The value is quoted as the loader read it, after trimming and quote removal; inner blanks stay,
// as in "Turbo  C".
std::string BadLanguage(const std::string& value) {
  return "Error inside Description File for item \"Language\": " + value + " isn't valid.";
}

// Codes 1 to 7 follow the check order: name, brief, version, author, language missing, language
// not known, no [Header] line. A value of "!", bare or quoted, counts as missing. An empty
// Language counts as present but not valid (code 6), while "!" counts as missing (code 5).
TEST_F(LoaderTest, EachFailureHasItsCodeAndMessage) {
  const std::vector<CodeCase> cases = {
      {"empty file", "", 1, kName},
      {"no name", Desc("Project_brief=b\nProject_version=1\nAuthor=a\nLanguage=c\n"), 1, kName},
      {"name is !",
       Desc("Project_name=!\nProject_brief=b\nProject_version=1\nAuthor=a\nLanguage=c\n"), 1,
       kName},
      {"name is \"!\"",
       Desc("Project_name=\"!\"\nProject_brief=b\nProject_version=1\nAuthor=a\nLanguage=c\n"), 1,
       kName},
      {"name is '!'", Desc("Project_name = '!' \nProject_brief=b\nProject_version=1\nAuthor=a\n"),
       1, kName},
      {"no brief", Desc("Project_name=n\nProject_version=1\nAuthor=a\nLanguage=c\n"), 2, kBrief},
      {"brief is !", Desc("Project_name=n\nProject_brief=!\nProject_version=1\nAuthor=a\n"), 2,
       kBrief},
      {"no version", Desc("Project_name=n\nProject_brief=b\nAuthor=a\nLanguage=c\n"), 3, kVersion},
      {"no author, no language", Desc("Project_name=n\nProject_brief=b\nProject_version=1\n"), 4,
       kAuthor},
      {"no language", Desc("Project_name=n\nProject_brief=b\nProject_version=1\nAuthor=a\n"), 5,
       kLanguageMissing},
      {"language is !",
       Desc("Project_name=n\nProject_brief=b\nProject_version=1\nAuthor=a\nLanguage=!\n"), 5,
       kLanguageMissing},
      {"language cpp",
       Desc("Project_name=n\nProject_brief=b\nProject_version=1\nAuthor=a\nLanguage=cpp\n"), 6,
       BadLanguage("cpp")},
      {"language empty",
       Desc("Project_name=n\nProject_brief=b\nProject_version=1\nAuthor=a\nLanguage=\n"), 6,
       BadLanguage("")},
      {"language as read",
       Desc("Project_name=n\nProject_brief=b\nProject_version=1\nAuthor=a\nLanguage = Turbo  C \n"),
       6, BadLanguage("Turbo  C")},
      {"no header line", "[Description]\n" + std::string(kItems), 7, kNoHeader},
      {"blank before header", "[Description]\n" + std::string(kItems) + " [Header]\nx\n", 7,
       kNoHeader},
      {"tab after header", "[Description]\n" + std::string(kItems) + "[Header]\t\nx\n", 7,
       kNoHeader},
      {"header with a name", "[Description]\n" + std::string(kItems) + "[Header 1]\nx\n", 7,
       kNoHeader},
      // Several faults: only the first in table order counts.
      {"no name, no header", "[Description]\nAuthor=a\n", 1, kName},
  };
  // The record persists between loads in one test, so it is freed after every case; otherwise
  // values from a passing case could mask a missing item in the next.
  for (const CodeCase& c : cases) {
    EXPECT_EQ(Load(c.bytes), c.code) << c.name;
    EXPECT_EQ(retour_, c.retour) << c.name;
    PROJECT_DESC_FREE();
  }
}

// Same message shape as BadLanguage, with the item name "Line_ends".
std::string BadLineEnds(const std::string& value) {
  return "Error inside Description File for item \"Line_ends\": " + value + " isn't valid.";
}

// No item means CRLF. The value is matched ignoring case, after blanks, tabs, one pair of quotes
// and a trailing CR are removed. A repeated key is ignored after its first occurrence.
TEST_F(LoaderTest, LineEndsItemSelectsItsModeIgnoringCase) {
  struct LineEndsCase {
    std::string item;  // the whole item line, "" for none
    LineEnds mode;
  };
  const std::vector<LineEndsCase> cases = {
      {"", LineEnds::kCrLf},
      {"Line_ends=CRLF\n", LineEnds::kCrLf},
      {"line_ENDS = crlf\n", LineEnds::kCrLf},
      {"Line_ends=LF\n", LineEnds::kLf},
      {"Line_ends=\"lf\"\n", LineEnds::kLf},
      {"Line_ends=Keep\n", LineEnds::kKeep},
      {"LINE_ENDS\t=\t'KEEP' \n", LineEnds::kKeep},
      {"Line_ends=kEeP\r\n", LineEnds::kKeep},
      // Only the first item of that key counts.
      {"Line_ends=LF\nLine_ends=bogus\n", LineEnds::kLf},
  };
  for (const LineEndsCase& c : cases) {
    SCOPED_TRACE(c.item);
    // The item must not disturb a good load, so the code must be 0 and retour empty before the
    // mode is checked.
    ASSERT_EQ(Load(Desc(std::string(kItems) + c.item)), 0) << retour_;
    EXPECT_EQ(retour_, "");
    EXPECT_EQ(PROJECTDESC.LINE_ENDS, c.mode);
    EXPECT_EQ(Template(), Lines{"// $PROJECT_NAME$"});
    PROJECT_DESC_FREE();
  }
}

// Code 8 is reached only after checks 1 to 7 pass. For example, a description with no Language and
// a bad Line_ends still reports 5. A line without '=' is not an item at all, so the load falls
// back to the CRLF default and succeeds.
TEST_F(LoaderTest, LineEndsOtherValueFailsWithCodeEightAfterEveryOtherFault) {
  const std::vector<CodeCase> cases = {
      {"unknown word", Desc(std::string(kItems) + "Line_ends=unix\n"), 8, BadLineEnds("unix")},
      {"value as read: case, inner blanks", Desc(std::string(kItems) + "Line_ends =  Cr  LF \n"), 8,
       BadLineEnds("Cr  LF")},
      {"quotes removed once", Desc(std::string(kItems) + "Line_ends=\"'Keep'\"\n"), 8,
       BadLineEnds("'Keep'")},
      {"empty value", Desc(std::string(kItems) + "Line_ends=\n"), 8, BadLineEnds("")},
      {"lone CR is no value", Desc(std::string(kItems) + "Line_ends=CR\n"), 8, BadLineEnds("CR")},
      {"no equals sign is no item", Desc(std::string(kItems) + "Line_ends\n"), 0, ""},
      // An earlier fault is reported as before.
      {"no name", Desc("Project_brief=b\nProject_version=1\nAuthor=a\nLanguage=c\nLine_ends=x\n"),
       1, kName},
      {"no language",
       Desc("Project_name=n\nProject_brief=b\nProject_version=1\nAuthor=a\n"
            "Line_ends=x\n"),
       5, kLanguageMissing},
      {"bad language",
       Desc("Project_name=n\nProject_brief=b\nProject_version=1\nAuthor=a\nLanguage=cpp\n"
            "Line_ends=x\n"),
       6, BadLanguage("cpp")},
      {"no header line", "[Description]\n" + std::string(kItems) + "Line_ends=x\n", 7, kNoHeader},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(Load(c.bytes), c.code) << c.name;
    EXPECT_EQ(retour_, c.retour) << c.name;
    // For code 8 the language has already been accepted: LANGUAGE is 1 for "c". The template is
    // still left empty.
    if (c.code == 8) {
      // A failed load leaves no template, as for the other codes.
      EXPECT_EQ(Template(), Lines{}) << c.name;
      EXPECT_EQ(PROJECTDESC.LANGUAGE, 1) << c.name;
    }
    PROJECT_DESC_FREE();
  }
}

// Runs the whole binary: after the banner it prints the load error line, the message and a blank
// line. The source file is left untouched.
TEST_F(LoaderTest, BadLineEndsStopsTheRunWithItsMessage) {
  dir_.Write("Project_desc.cfg", Desc(std::string(kItems) + "Line_ends = \"Windows\"\n"));
  dir_.Write("a.c", "x\n");
  RunResult r = RunQuillet({"-f", "a.c"}, dir_.path());
  EXPECT_EQ(r.out, BannerText() + "ERROR loading Project Description file!\n" +
                       BadLineEnds("Windows") + "\n\n");
  EXPECT_EQ(dir_.Read("a.c"), "x\n");
}

// Refresh messages: "can't be read" when the named path cannot be opened as a description, or the
// path followed by the named file's own load message.
std::string RefreshUnread(const std::string& written) {
  return "Error inside Description File for item \"Refresh\": " + written + " can't be read.";
}
std::string RefreshFails(const std::string& written, const std::string& why) {
  return "Error inside Description File for item \"Refresh\": " + written + ": " + why;
}
std::string BadAddHeader(const std::string& value) {
  return "Error inside Description File for item \"Add_header\": " + value + " isn't valid.";
}

// The paths of the descriptions a loaded description names for refreshing.
Lines RefreshedFrom() {
  Lines paths;
  for (const StampedWith& named : PROJECTDESC.REFRESH) paths.push_back(named.path);
  return paths;
}

// 1.0.cfg carries an invalid Line_ends, a Refresh and an invalid Add_header, yet loading it
// through Refresh succeeds. This shows that a named description's optional items are skipped. "No"
// in any case or quotes names nothing. Several paths are split on ';' and trimmed, and each is
// kept as written. Relative paths resolve from the naming file's directory, which here is dir_.
TEST_F(LoaderTest, RefreshNamesDescriptionsRelativeToTheOneThatNamesThem) {
  dir_.Write("old/1.0.cfg",
             "[Description]\nProject_name=Old\nProject_brief=b\nProject_version=1.0\n"
             "Author=a\nLanguage=shell\nLine_ends=bogus\nRefresh=nowhere.cfg\nAdd_header=maybe\n"
             "[Header]\n# $PROJECT_NAME$ $PROJECT_VER$\n");
  dir_.Write("old/0.9.cfg", Desc());
  const struct {
    std::string item;
    Lines named;
  } cases[] = {
      {"", {}},
      {"Refresh=No\n", {}},
      {"refresh = 'no'\n", {}},
      {"Refresh=old/1.0.cfg\n", {"old/1.0.cfg"}},
      {"REFRESH\t=\t\" old/1.0.cfg ; old/0.9.cfg\" \r\n", {"old/1.0.cfg", "old/0.9.cfg"}},
      {"Refresh=" + dir_.Path("old/0.9.cfg") + "\n", {dir_.Path("old/0.9.cfg")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    ASSERT_EQ(Load(Desc(std::string(kItems) + c.item)), 0) << retour_;
    EXPECT_EQ(RefreshedFrom(), c.named);
    EXPECT_EQ(Template(), Lines{"// $PROJECT_NAME$"});
    PROJECT_DESC_FREE();
  }
  // A named description's own optional items are not read, and its values
  // and template are its own.
  ASSERT_EQ(Load(Desc(std::string(kItems) + "Refresh=old/1.0.cfg\n")), 0) << retour_;
  const Tprojet& old = *PROJECTDESC.REFRESH[0].desc;
  EXPECT_EQ(old.PROJECT_NAME, "Old");
  EXPECT_EQ(*old.HEADER_STRINGS, Lines{"# $PROJECT_NAME$ $PROJECT_VER$"});
  EXPECT_EQ(PROJECTDESC.PROJECT_NAME, "Demo");
}

TEST_F(LoaderTest, RefreshAndAddHeaderFailuresHaveCodesNineAndTenAfterEveryOtherFault) {
  dir_.Write("broken.cfg", Desc("Project_name=x\n"));
  // Writing a file under dir.cfg makes dir.cfg a directory, so Refresh names something that exists
  // but cannot be read as a file.
  dir_.Write("dir.cfg/x", "");
  const std::vector<CodeCase> cases = {
      {"missing file", Desc(std::string(kItems) + "Refresh=gone.cfg\n"), 9,
       RefreshUnread("gone.cfg")},
      {"a directory", Desc(std::string(kItems) + "Refresh=dir.cfg\n"), 9, RefreshUnread("dir.cfg")},
      {"yes is no longer a value", Desc(std::string(kItems) + "Refresh=Yes\n"), 9,
       RefreshUnread("Yes")},
      {"empty value", Desc(std::string(kItems) + "Refresh=\n"), 9, RefreshUnread("")},
      {"second of two missing", Desc(std::string(kItems) + "Refresh=desc.cfg;gone.cfg\n"), 9,
       RefreshUnread("gone.cfg")},
      {"named file fails to load", Desc(std::string(kItems) + "Refresh=broken.cfg\n"), 9,
       RefreshFails("broken.cfg", kBrief)},
      {"add header other word", Desc(std::string(kItems) + "Add_header=always\n"), 10,
       BadAddHeader("always")},
      {"add header empty", Desc(std::string(kItems) + "Add_header=\n"), 10, BadAddHeader("")},
      {"refresh first", Desc(std::string(kItems) + "Add_header=x\nRefresh=gone.cfg\n"), 9,
       RefreshUnread("gone.cfg")},
      {"line ends first", Desc(std::string(kItems) + "Refresh=x\nLine_ends=y\n"), 8,
       BadLineEnds("y")},
      {"no header line", "[Description]\n" + std::string(kItems) + "Refresh=x\n", 7, kNoHeader},
      {"no name", Desc("Project_brief=b\nProject_version=1\nAuthor=a\nLanguage=c\nRefresh=x\n"), 1,
       kName},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(Load(c.bytes), c.code) << c.name;
    EXPECT_EQ(retour_, c.retour) << c.name;
    PROJECT_DESC_FREE();
  }
  // The same binary run as for Line_ends: an Add_header failure stops the run before any source is
  // touched.
  dir_.Write("Project_desc.cfg", Desc(std::string(kItems) + "Add_header = sometimes\n"));
  dir_.Write("a.c", "x\n");
  RunResult r = RunQuillet({"-f", "a.c"}, dir_.path());
  EXPECT_EQ(r.out, BannerText() + "ERROR loading Project Description file!\n" +
                       BadAddHeader("sometimes") + "\n\n");
  EXPECT_EQ(dir_.Read("a.c"), "x\n");
}

// Absent or "No" gives false and "yes" in any case or quotes gives true. Only the first Add_header
// item counts, so a later "bogus" is ignored.
TEST_F(LoaderTest, AddHeaderIsYesOrNoIgnoringCase) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", false},
      {"Add_header=No\n", false},
      {"add_header = 'YES'\n", true},
      {"ADD_HEADER\t=\t\"yes\" \r\n", true},
      {"Add_header=Yes\nAdd_header=bogus\n", true},
  };
  for (const auto& [item, adds] : cases) {
    SCOPED_TRACE(item);
    ASSERT_EQ(Load(Desc(std::string(kItems) + item)), 0) << retour_;
    EXPECT_EQ(PROJECTDESC.ADD_HEADER, adds);
    PROJECT_DESC_FREE();
  }
}

// Items are read only under a section line that is exactly "[Description]" up to letter case.
// Blanks inside the brackets, a leading byte-order mark, another section name or a second
// Description section all leave the name unread. A ';' line and a line with no '=' are not items
// either.
TEST_F(LoaderTest, ItemsAreOnlyLookedUpInTheFirstDescriptionSection) {
  const std::vector<CodeCase> cases = {
      {"blank inside opening bracket", "[ Description]\n" + std::string(kItems) + "[Header]\n", 1,
       kName},
      {"blank inside closing bracket", "[Description ]\n" + std::string(kItems) + "[Header]\n", 1,
       kName},
      {"byte-order mark", "\xEF\xBB\xBF" + Desc(), 1, kName},
      {"items before the first section", std::string(kItems) + "[Description]\n[Header]\n", 1,
       kName},
      {"items in another section", "[Other]\n" + std::string(kItems) + "[Header]\n", 1, kName},
      {"second Description section",
       "[Description]\nAuthor=a\n[Description]\n" + std::string(kItems) + "[Header]\n", 1, kName},
      {"comment",
       Desc(";Project_name=n\nProject_brief=b\nProject_version=1\nAuthor=a\nLanguage=c\n"), 1,
       kName},
      {"no equals sign",
       Desc("Project_name\nProject_brief=b\nProject_version=1\nAuthor=a\nLanguage=c\n"), 1, kName},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(Load(c.bytes), c.code) << c.name;
    EXPECT_EQ(retour_, c.retour) << c.name;
    PROJECT_DESC_FREE();
  }
}

// On the default file system a path naming no file reports code 1 with the name message, and it
// still leaves an empty, non-null template list.
TEST_F(LoaderTest, PathThatNamesNoFileFailsWithCodeOne) {
  std::string retour = "stale";
  EXPECT_EQ(LOAD_PROJECT_DESC(dir_.Path("missing.cfg"), retour, DefaultFileSystem()), 1);
  EXPECT_EQ(retour, kName);
  ASSERT_NE(PROJECTDESC.HEADER_STRINGS, nullptr);
  EXPECT_TRUE(PROJECTDESC.HEADER_STRINGS->empty());
}

// The comment line and the [Other] section before Description are skipped. USERSTR slots 1 to 4
// that are not given stay empty. The licence is stored raw, '|' and '%' included. pascal is row 2,
// mirrored in the global LANGUAGE, and FILENAME stays empty.
TEST_F(LoaderTest, ValidFileFillsTheRecordAndClearsRetour) {
  ASSERT_EQ(Load("; a comment before anything\n"
                 "[Other]\nProject_name=wrong\n"
                 "[Description]\n"
                 "Project_name=Demo\n"
                 "Project_brief=A demo project\n"
                 "Project_version=1.0\n"
                 "Author=Jane Doe\n"
                 "User_1=one\n"
                 "User_3=three\n"
                 "Licence=MIT|Line one%Line two\n"
                 "Language=pascal\n"
                 "[Header]\n"
                 "{ $PROJECT_NAME$ }\n"),
            0);
  EXPECT_EQ(retour_, "");
  EXPECT_EQ(PROJECTDESC.PROJECT_NAME, "Demo");
  EXPECT_EQ(PROJECTDESC.PROJECT_BRIEF, "A demo project");
  EXPECT_EQ(PROJECTDESC.PROJECT_VERSION, "1.0");
  EXPECT_EQ(PROJECTDESC.AUTHOR, "Jane Doe");
  EXPECT_EQ(PROJECTDESC.USERSTR[1], "one");
  EXPECT_EQ(PROJECTDESC.USERSTR[2], "");
  EXPECT_EQ(PROJECTDESC.USERSTR[3], "three");
  EXPECT_EQ(PROJECTDESC.USERSTR[4], "");
  EXPECT_EQ(PROJECTDESC.LICENCE, "MIT|Line one%Line two");
  EXPECT_EQ(PROJECTDESC.LANGUAGE, 2);
  EXPECT_EQ(LANGUAGE, 2);
  EXPECT_EQ(PROJECTDESC.FILENAME, "");
  EXPECT_EQ(Template(), (Lines{"{ $PROJECT_NAME$ }"}));
}

// field is a callable run after the load, so each case can check a different member of the record.
struct ValueCase {
  const char* name;
  std::string items;  // the Description section's lines
  std::function<std::string()> field;
  std::string expected;
};

// Readers for the fields that ItemRules checks; User indexes USERSTR directly.
std::string Name() { return PROJECTDESC.PROJECT_NAME; }
std::string Author() { return PROJECTDESC.AUTHOR; }
std::string User(int n) { return PROJECTDESC.USERSTR[n]; }

// The four required items after Project_name, so a case can vary the name line alone.
const char kRest[] = "Project_brief=b\nProject_version=1\nAuthor=a\nLanguage=c\n";

// Blanks and tabs are trimmed around key and value, control bytes are dropped and the key ignores
// case. The first '=' splits key from value. One matching pair of quotes is removed and
// backslashes are kept. User text is cut to 20 bytes: "abc…y" (25 bytes) becomes "abc…t".
TEST_F(LoaderTest, ItemRules) {
  const std::vector<ValueCase> cases = {
      {"empty value", "Project_name=\n" + std::string(kRest), Name, ""},
      {"blanks and tabs around", " \t Project_name \t= \tTwo  words\t \n" + std::string(kRest),
       Name, "Two  words"},
      {"control bytes stripped", "\x01Project_name=x\x1f\r\n" + std::string(kRest), Name, "x"},
      {"key in any case", "PROJECT_name=Upper\n" + std::string(kRest), Name, "Upper"},
      {"equals sign in value", "Project_name=a=b = c\n" + std::string(kRest), Name, "a=b = c"},
      {"semicolon belongs to value", "Project_name=x ; y\n" + std::string(kRest), Name, "x ; y"},
      {"double quotes", "Project_name=\" q \"\n" + std::string(kRest), Name, " q "},
      {"apostrophes", "Project_name='q'\n" + std::string(kRest), Name, "q"},
      {"one pair only", "Project_name=\"\"q\"\"\n" + std::string(kRest), Name, "\"q\""},
      {"empty quotes", "Project_name=''\n" + std::string(kRest), Name, ""},
      {"opening quote only", "Project_name=\"q\n" + std::string(kRest), Name, "\"q"},
      {"closing quote only", "Project_name=q'\n" + std::string(kRest), Name, "q'"},
      {"mixed quotes", "Project_name=\"q'\n" + std::string(kRest), Name, "\"q'"},
      {"single quote character", "Project_name=\"\n" + std::string(kRest), Name, "\""},
      {"no escapes", "Project_name=a\\tb\\\n" + std::string(kRest), Name, "a\\tb\\"},
      {"first author wins",
       "Project_name=n\nProject_brief=b\nProject_version=1\nAuthor=first\nAuthor=second\nLanguage="
       "c\n",
       Author, "first"},
      {"user text of 25 bytes", "User_1=abcdefghijklmnopqrstuvwxy\n" + std::string(kItems),
       [] { return User(1); }, "abcdefghijklmnopqrst"},
      {"user text of 20 bytes", "user_4=abcdefghijklmnopqrst\n" + std::string(kItems),
       [] { return User(4); }, "abcdefghijklmnopqrst"},
      {"user text in quotes", "User_2=\"  padded  \"\n" + std::string(kItems),
       [] { return User(2); }, "  padded  "},
  };
  for (const ValueCase& c : cases) {
    EXPECT_EQ(Load(Desc(c.items)), 0) << c.name << ": " << retour_;
    EXPECT_EQ(c.field(), c.expected) << c.name;
    PROJECT_DESC_FREE();
  }
}

// Only letter case may vary in the section name; each spelling must load Demo.
TEST_F(LoaderTest, SectionNameIgnoresLetterCase) {
  for (const char* section : {"[description]", "[DESCRIPTION]", "[dEsCrIpTiOn]"}) {
    EXPECT_EQ(Load(std::string(section) + "\n" + kItems + "[Header]\n"), 0) << section;
    EXPECT_EQ(PROJECTDESC.PROJECT_NAME, "Demo") << section;
    PROJECT_DESC_FREE();
  }
}

// Rows follow the language listing: c 1, pascal 2, basic 3, batch 4, shell 5, arduino 6. Case is
// ignored and one pair of quotes is removed.
TEST_F(LoaderTest, LanguageSelectsItsRowIgnoringCase) {
  struct LanguageCase {
    std::string value;
    uint8_t row;
  };
  const std::vector<LanguageCase> cases = {
      {"c", 1},     {"C", 1},       {"Pascal", 2}, {"BASIC", 3},       {"batch", 4},
      {"sHeLl", 5}, {"ARDUINO", 6}, {"'c'", 1},    {"\"arduino\"", 6},
  };
  for (const LanguageCase& c : cases) {
    ASSERT_EQ(Load(Desc("Project_name=n\nProject_brief=b\nProject_version=1\nAuthor=a\nLanguage=" +
                        c.value + "\n")),
              0)
        << c.value;
    EXPECT_EQ(PROJECTDESC.LANGUAGE, c.row) << c.value;
    EXPECT_EQ(LANGUAGE, c.row) << c.value;
    PROJECT_DESC_FREE();
  }
}

// A failed load keeps the fields set before the failing check. Code 3 keeps the name and brief but
// leaves the author empty and LANGUAGE 0. The template is not read, so the list is empty.
TEST_F(LoaderTest, FailedLoadKeepsWhatPassedBeforeIt) {
  EXPECT_EQ(Load(Desc("Project_name=n\nProject_brief=b\nAuthor=a\nLanguage=c\n")), 3);
  EXPECT_EQ(PROJECTDESC.PROJECT_NAME, "n");
  EXPECT_EQ(PROJECTDESC.PROJECT_BRIEF, "b");
  EXPECT_EQ(PROJECTDESC.AUTHOR, "");
  EXPECT_EQ(PROJECTDESC.LANGUAGE, 0);
  EXPECT_EQ(LANGUAGE, 0);
  EXPECT_EQ(Template(), Lines{});
  PROJECT_DESC_FREE();

  EXPECT_EQ(Load(Desc("Project_name=n\nProject_brief=b\nProject_version=1\nAuthor=a\n"
                      "User_1=u\nLicence=L\nLanguage=cpp\n")),
            6);
  EXPECT_EQ(PROJECTDESC.USERSTR[1], "u");
  EXPECT_EQ(PROJECTDESC.LICENCE, "L");
  EXPECT_EQ(PROJECTDESC.LANGUAGE, 0);
  EXPECT_EQ(LANGUAGE, 0);
  EXPECT_EQ(Template(), Lines{});
  PROJECT_DESC_FREE();

  // Without a template the language has already been accepted.
  EXPECT_EQ(Load("[Description]\nProject_name=n\nProject_brief=b\nProject_version=1\nAuthor=a\n"
                 "Language=shell\n"),
            7);
  EXPECT_EQ(PROJECTDESC.LANGUAGE, 5);
  EXPECT_EQ(LANGUAGE, 5);
  EXPECT_EQ(Template(), Lines{});
}

// Template lines expected after the bytes that follow kItems.
struct TemplateCase {
  const char* name;
  std::string after_items;  // everything after the Description items
  Lines expected;
};

// The template is every line after the last line that is exactly "[Header]" in any case; an
// indented copy is template text. CR, LF and CR LF each end a line. A final end adds no empty
// line, but extra ones do: "A\n\n\n" gives A, "", "". In "C\r\n\rD", CR LF ends C and the lone CR
// makes an empty line.
TEST_F(LoaderTest, TemplateIsEverythingAfterTheLastHeaderLine) {
  const std::vector<TemplateCase> cases = {
      {"header is the last line", "[Header]", {}},
      {"header ends the file", "[Header]\n", {}},
      {"upper case", "[HEADER]\nA\n", {"A"}},
      {"last header wins", "[Header]\nA\n[header]\nB\n", {"B"}},
      {"indented header is text", "[Header]\nA\n [Header]\nB\n", {"A", " [Header]", "B"}},
      {"lines kept as they are",
       "[Header]\n  a\t\n\n; comment\nkey = value\n[Section]\n\t\nlast",
       {"  a\t", "", "; comment", "key = value", "[Section]", "\t", "last"}},
      {"empty lines at the end", "[Header]\nA\n\n\n", {"A", "", ""}},
      {"bytes unchanged", "[Header]\ncaf\xC3\xA9 \x7F\x01\n", {"caf\xC3\xA9 \x7F\x01"}},
      {"mixed line ends", "[Header]\r\nA\rB\nC\r\n\rD", {"A", "B", "C", "", "D"}},
  };
  for (const TemplateCase& c : cases) {
    ASSERT_EQ(Load("[Description]\n" + std::string(kItems) + c.after_items), 0) << c.name;
    EXPECT_EQ(Template(), c.expected) << c.name;
    PROJECT_DESC_FREE();
  }
}

// The template runs to the end of the file and swallows the Description section as text, yet those
// items are still read.
TEST_F(LoaderTest, DescriptionAfterTheTemplateIsTemplateTextAndStillRead) {
  ASSERT_EQ(Load("[Header]\n// top\n[Description]\n" + std::string(kItems)), 0) << retour_;
  EXPECT_EQ(PROJECTDESC.PROJECT_NAME, "Demo");
  EXPECT_EQ(PROJECTDESC.LANGUAGE, 1);
  EXPECT_EQ(Template(),
            (Lines{"// top", "[Description]", "Project_name=Demo", "Project_brief=A demo project",
                   "Project_version=1.0", "Author=Jane Doe", "Language=c"}));
}

// Each '\n' of the LF text is replaced by CR LF, then by lone CR. Both must give the same values
// and template, including " Demo " trimmed to Demo.
TEST_F(LoaderTest, LoneCrAndCrLfLoadLikeLf) {
  const std::string lf =
      "[Description]\nProject_name= Demo \nProject_brief=b\nProject_version=1\n"
      "Author=a\nLanguage=arduino\n[Header]\n  /* x */  \n\nend\n";
  ASSERT_EQ(Load(lf), 0);
  const Lines expected_template = Template();
  ASSERT_EQ(expected_template, (Lines{"  /* x */  ", "", "end"}));
  PROJECT_DESC_FREE();

  for (const char* ending : {"\r\n", "\r"}) {
    std::string bytes;
    for (char ch : lf) bytes += ch == '\n' ? std::string(ending) : std::string(1, ch);
    ASSERT_EQ(Load(bytes), 0) << retour_;
    EXPECT_EQ(PROJECTDESC.PROJECT_NAME, "Demo");
    EXPECT_EQ(PROJECTDESC.LANGUAGE, 6);
    EXPECT_EQ(Template(), expected_template);
    PROJECT_DESC_FREE();
  }
}

// Freeing with nothing loaded leaves the pointer null. After a load, the weak_ptr expiring once
// the record is freed shows that the record held the list's last owner.
TEST_F(LoaderTest, FreeReleasesTheTemplateList) {
  PROJECT_DESC_FREE();  // nothing loaded: nothing to release
  EXPECT_EQ(PROJECTDESC.HEADER_STRINGS, nullptr);
  ASSERT_EQ(Load(Desc()), 0);
  std::weak_ptr<TStringList> list = PROJECTDESC.HEADER_STRINGS;
  ASSERT_FALSE(list.expired());
  PROJECT_DESC_FREE();
  EXPECT_TRUE(list.expired());
}

// The fake platform fails the open of desc.cfg with EACCES. The loader returns
// kDescriptionUnreadable, fills the RunError with the path and kSiteDescOpen, and writes nothing
// to output.
TEST_F(LoaderTest, FileThatCannotBeOpenedReturnsTheRunError) {
  dir_.Write("desc.cfg", Desc());
  const std::string path = dir_.Path("desc.cfg");
  FakePlatform platform;
  platform.AddFault({Op::kOpenRead, "desc.cfg", EACCES});
  std::string retour;
  RunError error(0, "");
  EXPECT_EQ(LOAD_PROJECT_DESC(path, retour, platform, &error), kDescriptionUnreadable);
  EXPECT_EQ(std::string(error.what()), "Unable to open file \"" + path + "\"");
  EXPECT_EQ(error.location(), kSiteDescOpen);
  EXPECT_EQ(platform.out(), "");  // the loader itself prints nothing
}

// Running in process, the frame prints the banner, then "exception at", eight upper-case hex
// digits and a colon, then the message with a period. The sample prefix only supplies the length
// to skip.
TEST_F(LoaderTest, UnopenableFileIsReportedByTheFrameAndEndsTheRun) {
  dir_.Write("desc.cfg", Desc());
  const std::string path = dir_.Path("desc.cfg");
  FakePlatform platform;
  platform.AddFault({Op::kOpenRead, "desc.cfg", EACCES});
  RunInProcess(platform, {"-c", path});
  const std::string out = platform.out();
  ASSERT_EQ(out.substr(0, BannerText().size()), BannerText());
  const std::string report = out.substr(BannerText().size());
  EXPECT_TRUE(std::regex_match(report, std::regex("exception at [0-9A-F]{8}:\n.*\n"))) << report;
  EXPECT_EQ(report.substr(std::string("exception at 12345678:\n").size()),
            "Unable to open file \"" + path + "\".\n");
}

// GET_LANGUAGE_NAME replaces the old contents with six lines, in row order 1 to 6, aligned with
// tabs.
TEST(LanguageListing, ReplacesTheListWithTheSixLanguageLines) {
  TStringList liste = {"old line", "another"};
  GET_LANGUAGE_NAME(liste);
  EXPECT_EQ(liste, (TStringList{
                       "C files (*.c;*.h)\t\t\tLanguage identifier = \"c\".",
                       "Pascal files (*.pas;*.inc;*.lpr)\tLanguage identifier = \"pascal\".",
                       "Basic files (*.bas)\t\t\tLanguage identifier = \"basic\".",
                       "Batch files (*.bat)\t\t\tLanguage identifier = \"batch\".",
                       "Shell files (*.sh)\t\t\tLanguage identifier = \"shell\".",
                       "Arduino files (*.ino;*.cpp;*.h)\t\tLanguage identifier = \"arduino\".",
                   }));
}

}  // namespace
}  // namespace quillet::testing
