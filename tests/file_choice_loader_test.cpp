// The description's items that choose the files: "Extensions", "Exclude" and
// "Git_ignored", each optional, each read after every older item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gest_project.h"
#include "run_binary.h"

namespace quillet::testing {
namespace {

// The items every description needs, so each case varies only what follows them.
const char kItems[] =
    "Project_name=Demo\n"
    "Project_brief=A demo project\n"
    "Project_version=1.0\n"
    "Author=Jane Doe\n"
    "Language=c\n";

// `more` goes between the required items and "[Header]" and must end in a newline.
std::string Desc(const std::string& more) {
  return "[Description]\n" + std::string(kItems) + more + "[Header]\n// $PROJECT_NAME$\n";
}

std::string Invalid(const std::string& item, const std::string& value) {
  return "Error inside Description File for item \"" + item + "\": " + value + " isn't valid.";
}

class ChoiceLoaderTest : public ::testing::Test {
 protected:
  // PROJECTDESC is global; freeing it before and after keeps one test's items out of the next.
  void SetUp() override { PROJECT_DESC_FREE(); }
  void TearDown() override { PROJECT_DESC_FREE(); }

  int32_t Load(const std::string& bytes) {
    PROJECT_DESC_FREE();
    dir_.Write("desc.cfg", bytes);
    // Seeded so each case shows the load overwrites the text, or empties it on success.
    retour_ = "stale text";
    return LOAD_PROJECT_DESC(dir_.Path("desc.cfg"), retour_, DefaultFileSystem());
  }

  TempDir dir_;
  std::string retour_;
};

TEST_F(ChoiceLoaderTest, ItemsNotGivenLeaveTheLanguageAlone) {
  ASSERT_EQ(Load(Desc("")), 0) << retour_;
  EXPECT_TRUE(PROJECTDESC.CHOICE.masks.empty());
  EXPECT_TRUE(PROJECTDESC.CHOICE.exclude.empty());
  EXPECT_FALSE(PROJECTDESC.CHOICE.skip_git_ignored);
}

TEST_F(ChoiceLoaderTest, ValidItemsFillTheChoice) {
  ASSERT_EQ(Load(Desc("extensions = \"*.cc;*.hh\"\nEXCLUDE=build/;third_party\n"
                      "Git_Ignored = skip\n")),
            0)
      << retour_;
  EXPECT_EQ(PROJECTDESC.CHOICE.masks, (TStringList{"*.cc", "*.hh"}));
  EXPECT_EQ(PROJECTDESC.CHOICE.exclude.size(), 2u);
  EXPECT_TRUE(PROJECTDESC.CHOICE.skip_git_ignored);
  EXPECT_EQ(retour_, "");
  // A second load starts again from nothing.
  ASSERT_EQ(Load(Desc("")), 0);
  EXPECT_TRUE(PROJECTDESC.CHOICE.masks.empty());
}

struct CodeCase {
  const char* name;
  std::string bytes;
  int32_t code;
  std::string retour;
};

TEST_F(ChoiceLoaderTest, EachBadValueHasItsCodeAfterEveryEarlierFault) {
  // Codes run from 7 for a missing "[Header]" to 13 for Git_ignored; with several bad items the
  // lowest code is reported whatever the order of the lines, so Exclude=!x ahead of Extensions=*
  // still gives 11.
  const std::vector<CodeCase> cases = {
      {"empty masks", Desc("Extensions=\n"), 11, Invalid("Extensions", "")},
      {"mask of another form", Desc("Extensions = *.cc; src/*.c\n"), 11,
       Invalid("Extensions", "*.cc; src/*.c")},
      {"empty pattern", Desc("Exclude = build/;;x\n"), 12, Invalid("Exclude", "build/;;x")},
      {"negation", Desc("Exclude=!keep.c\n"), 12, Invalid("Exclude", "!keep.c")},
      {"unclosed class", Desc("Exclude=[ab\n"), 12, Invalid("Exclude", "[ab")},
      {"git word", Desc("Git_ignored=Yes\n"), 13, Invalid("Git_ignored", "Yes")},
      {"git empty", Desc("Git_ignored=\n"), 13, Invalid("Git_ignored", "")},
      // In the order of their codes.
      {"masks before patterns", Desc("Exclude=!x\nExtensions=*\nGit_ignored=x\n"), 11,
       Invalid("Extensions", "*")},
      {"patterns before git", Desc("Git_ignored=x\nExclude=!x\n"), 12, Invalid("Exclude", "!x")},
      // Every older item first.
      {"add header first", Desc("Extensions=*\nAdd_header=maybe\n"), 10,
       Invalid("Add_header", "maybe")},
      {"refresh first", Desc("Exclude=!x\nRefresh=absent.cfg\n"), 9,
       "Error inside Description File for item \"Refresh\": absent.cfg can't be read."},
      {"line ends first", Desc("Git_ignored=x\nLine_ends=CR\n"), 8, Invalid("Line_ends", "CR")},
      {"no header line", "[Description]\n" + std::string(kItems) + "Extensions=*\n", 7,
       "Error inside Description File, missing \"[Header]\" section !"},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(Load(c.bytes), c.code) << c.name;
    EXPECT_EQ(retour_, c.retour) << c.name;
  }
}

TEST_F(ChoiceLoaderTest, BadItemStopsTheRunBeforeAnyFileIsTouched) {
  dir_.Write("Project_desc.cfg", Desc("Extensions = *.cc;*\n"));
  dir_.Write("src/a.cc", "$ADD_HEADER$\n");
  // No -c: the description is the Project_desc.cfg written in the working directory.
  RunResult r = RunQuillet({"-r", "src"}, dir_.path());
  // The banner, the error and a blank line, with no search line: the run stops at the load.
  EXPECT_EQ(r.out, BannerText() + "ERROR loading Project Description file!\n" +
                       Invalid("Extensions", "*.cc;*") + "\n\n");
  EXPECT_EQ(dir_.Read("src/a.cc"), "$ADD_HEADER$\n");
}

}  // namespace
}  // namespace quillet::testing
