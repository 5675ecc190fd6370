// What both programs say on standard error when a user's first runs go
// wrong, with the built binaries: warnings of near misses in the description,
// the note when the default line ends turn LF into CR LF, errors that say
// where, and quillet-diff quiet unless asked, with paths git apply takes.
// Standard output and the files stay byte for byte what they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_binary.h"

namespace quillet::testing {
namespace {

RunResult RunDiff(const std::vector<std::string>& args, const std::string& cwd) {
  return RunProgram(QUILLET_DIFF_BINARY, args, cwd);
}

const char kItems[] =
    "[Description]\nProject_name = Demo\nProject_brief = b\nProject_version = 1\n"
    "Author = Ada\nLanguage = c\n";

std::string Template(const std::string& line) { return "[Header]\n" + line + "\n"; }

// Near misses are ignored items and text that is no flag: the same run
// without the misspelt items prints the same standard output and writes the
// same files; standard error names each near miss with its line.
TEST(NearMisses, AreWarnedOfOnStandardErrorAndChangeNothingElse) {
  const std::string header = "/* $PROJECT_NAME$ $LICENSE$ $FILENAME$ $add_header$ $HOME$ */";
  auto flag_warnings = [](const std::string& line) {
    const std::string at = "Project_desc.cfg:" + line + ": warning: \"$";
    return std::vector<std::string>{
        at + "LICENSE$\" is not a flag, did you mean \"$LICENCE$\"?\n",
        at + "FILENAME$\" is not a flag, did you mean \"$FILE_NAME$\"?\n",
        at + "add_header$\" is not a flag, did you mean \"$ADD_HEADER$\"?\n"};
  };
  std::vector<std::string> typed_warnings = {
      "Project_desc.cfg:7: warning: \"Line_end\" is not an item of [Description], did you mean "
      "\"Line_ends\"?\n",
      "Project_desc.cfg:8: warning: \"License\" is not an item of [Description], did you mean "
      "\"Licence\"?\n"};
  for (const std::string& warning : flag_warnings("11")) typed_warnings.push_back(warning);
  for (const char* program : {QUILLET_BINARY, QUILLET_DIFF_BINARY}) {
    const std::string name = program == std::string(QUILLET_BINARY) ? "quillet" : "quillet-diff";
    SCOPED_TRACE(name);
    auto said = [&name](const std::vector<std::string>& warnings) {
      std::string text;
      for (const std::string& warning : warnings) text += name + ": " + warning;
      return text;
    };
    TempDir plain, typed;
    plain.Write("Project_desc.cfg", kItems + std::string("Line_ends = Keep\n") + Template(header));
    typed.Write("Project_desc.cfg", kItems + std::string("Line_end = Keep\nLicense = MIT\n") +
                                        "Line_ends = Keep\n" + Template(header));
    for (const TempDir* dir : {&plain, &typed}) dir->Write("src/main.c", "// $ADD_HEADER$\n");

    RunResult quiet = RunProgram(program, {"-r", "src"}, plain.path());
    RunResult warned = RunProgram(program, {"-r", "src"}, typed.path());
    EXPECT_EQ(warned.out, quiet.out);
    EXPECT_EQ(warned.exit_code, quiet.exit_code);
    EXPECT_EQ(typed.Read("src/main.c"), plain.Read("src/main.c"));
    EXPECT_EQ(quiet.err, said(flag_warnings("9")));
    EXPECT_EQ(warned.err, said(typed_warnings));
  }
  // A clean description: not a word.
  TempDir clean;
  clean.Write("Project_desc.cfg", kItems + Template("/* $PROJECT_NAME$ $HOME$ */"));
  clean.Write("src/main.c", "int a;\r\n");
  EXPECT_EQ(RunQuillet({"-r", "src"}, clean.path()).err, "");
}

// A description that fails to load still gets its near misses named: the
// misspelt item is why.
TEST(NearMisses, AreNamedWhenTheDescriptionFails) {
  TempDir dir;
  dir.Write("Project_desc.cfg",
            "[Description]\nProject_name = D\nProject_brief = b\nProject_version = 1\n"
            "Autor = Ada\nLanguage = c\n[Header]\nx\n");
  RunResult run = RunQuillet({"-r", "."}, dir.path());
  EXPECT_EQ(run.out, BannerText() +
                         "ERROR loading Project Description file!\n"
                         "Error inside Description File for item \"Author\"\n\n");
  EXPECT_EQ(run.err,
            "quillet: Project_desc.cfg:5: warning: \"Autor\" is not an item of [Description], "
            "did you mean \"Author\"?\n");
}

const char kNote[] =
    ": note: its LF line ends became CR LF, the default; \"Line_ends = Keep\" in "
    "Project_desc.cfg keeps each line's own line end\n";

// The note comes once a run, for the first file whose LF line ends the
// default turned into CR LF, and never when the description names its line
// ends.
TEST(LineEndsNote, ComesOnceWhenTheDefaultTurnsLfIntoCrLf) {
  struct Row {
    std::string line_ends;  // the item's line, "" for none
    std::string a, b;       // src/a.c, src/b.c
    std::string err;
  };
  const std::string lf = "// $ADD_HEADER$\nint x;\n";
  const std::string crlf = "// $ADD_HEADER$\r\nint x;\r\n";
  const Row rows[] = {
      {"", lf, lf, "quillet: src/a.c" + std::string(kNote)},
      {"", crlf, lf, "quillet: src/b.c" + std::string(kNote)},
      {"", crlf, crlf, ""},
      {"Line_ends = Keep\n", lf, lf, ""},
      {"Line_ends = LF\n", lf, lf, ""},
      {"Line_ends = CRLF\n", lf, lf, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line_ends + row.a + row.b);
    TempDir dir;
    dir.Write("Project_desc.cfg", kItems + row.line_ends + Template("/* $PROJECT_NAME$ */"));
    dir.Write("src/a.c", row.a);
    dir.Write("src/b.c", row.b);
    RunResult run = RunQuillet({"-r", "src"}, dir.path());
    EXPECT_EQ(run.err, row.err);
    EXPECT_EQ(run.out, BannerText() +
                           "Recursive search for C files (*.c;*.h) inside src in progress ...\n"
                           "Search finished, found :2 file(s)\n\n"
                           "Processing a.c\nProcessing b.c\n\nJob complete !\n\n");
  }
  // quillet-diff tells it of the first file that would change so.
  TempDir dir;
  dir.Write("Project_desc.cfg", kItems + Template("/* $PROJECT_NAME$ */"));
  dir.Write("src/a.c", crlf);
  dir.Write("src/b.c", lf);
  RunResult diff = RunDiff({"-r", "src", "--name-only"}, dir.path());
  EXPECT_EQ(diff.out, "src/a.c\nsrc/b.c\n");
  EXPECT_EQ(diff.err,
            "quillet-diff: src/b.c: note: its LF line ends would become CR LF, the default; "
            "\"Line_ends = Keep\" in Project_desc.cfg keeps each line's own line end\n");
}

// Where the description was looked for, and what to do, on standard error;
// standard output keeps its one line.
TEST(ErrorsSayWhere, DescriptionNotFound) {
  struct Row {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string advice =
      "; run quillet in the project's top directory, or give the description's path with -c\n";
  const Row rows[] = {
      {{"-r", "."},
       "quillet: no description file \"Project_desc.cfg\" in the working directory" + advice},
      {{"-c", "tools/desc.cfg", "-r", "."},
       "quillet: no description file \"tools/desc.cfg\" in the working directory" + advice},
      {{"-c", "sub", "-r", "."},
       "quillet: no description file \"sub\" in the working directory (that is a directory)" +
           advice},
      {{"-c", "/nonexistent/desc.cfg", "-r", "."},
       "quillet: no description file \"/nonexistent/desc.cfg\"" + advice},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.args));
    TempDir dir;
    dir.MakeDir("sub");
    RunResult run = RunQuillet(row.args, dir.path());
    EXPECT_EQ(run.out, BannerText() + "ERROR loading Project Description, file not found!\n\n");
    EXPECT_EQ(run.err, row.err);
  }
}

// Two files of one name: standard error tells which one lost its include.
TEST(ErrorsSayWhere, IncludeThatFailsNamesTheFileItWasIn) {
  TempDir dir;
  dir.Write("Project_desc.cfg", kItems + std::string("Line_ends = Keep\n") + Template("/**/"));
  dir.Write("src/a/util.c", "// $EXTERN_FILE$ notice.txt\nint a;\n");
  dir.Write("src/b/util.c", "// $EXTERN_FILE$ notise.txt\nint b;\n// $EXTERN_FILE$\n");
  dir.Write("notice.txt", "// kept\n");
  RunResult run = RunQuillet({"-r", "src"}, dir.path());
  EXPECT_EQ(run.out, BannerText() +
                         "Recursive search for C files (*.c;*.h) inside src in progress ...\n"
                         "Search finished, found :2 file(s)\n\n"
                         "Processing util.c\nProcessing util.c\n"
                         "-------> External File notise.txt not found !\n"
                         "-------> External File not specified !\n\nJob complete !\n\n");
  EXPECT_EQ(run.err,
            "quillet: src/b/util.c: include notise.txt not found; its marker line was dropped\n"
            "quillet: src/b/util.c: an include marker names no file; its line was dropped\n");
  EXPECT_EQ(dir.Read("src/a/util.c"), "// kept\nint a;\n");
  EXPECT_EQ(dir.Read("src/b/util.c"), "int b;\n");

  // quillet-diff names it once, though it reads the file twice.
  dir.Write("src/b/util.c", "// $EXTERN_FILE$ notise.txt\nint b;\n");
  RunResult diff = RunDiff({"-r", "src", "--name-only"}, dir.path());
  EXPECT_EQ(diff.out, "src/b/util.c\n");
  EXPECT_EQ(diff.err,
            "-------> External File notise.txt not found !\n"
            "quillet-diff: src/b/util.c: include notise.txt not found; its marker line was "
            "dropped\n");
}

// Standard error carries only warnings, notices and errors; the banner, the
// search and "Processing" lines and "Job complete !" come with -v.
TEST(QuilletDiffConsole, IsQuietUnlessAsked) {
  TempDir dir;
  dir.Write("Project_desc.cfg", kItems + std::string("Line_ends = Keep\n") + Template("/**/"));
  dir.Write("src/main.c", "// $ADD_HEADER$\n");
  const std::string diff =
      "--- a/src/main.c\n+++ b/src/main.c\n@@ -1 +1 @@\n-// $ADD_HEADER$\n+/**/\n";

  RunResult quiet = RunDiff({"-r", "src"}, dir.path());
  EXPECT_EQ(quiet.exit_code, 1);
  EXPECT_EQ(quiet.out, diff);
  EXPECT_EQ(quiet.err, "");

  RunResult verbose = RunDiff({"-v", "-r", "src"}, dir.path());
  EXPECT_EQ(verbose.exit_code, 1);
  EXPECT_EQ(verbose.out, diff);
  EXPECT_EQ(verbose.err,
            "\nquillet-diff Version 1.5.00 - 2020/03/01\n"
            "Quillet stamps your source files with your project's header.\n"
            "Recursive search for C files (*.c;*.h) inside src in progress ...\n"
            "Found : src/main.c\nSearch finished, found :1 file(s)\n\n"
            "Processing main.c\n-------> Header Flag found !\n\nJob complete !\n\n");

  // Errors still come, without the banner.
  RunResult missing = RunDiff({"-r", "nowhere"}, dir.path());
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "ERROR with directory nowhere , directory not found!\n\n");
  dir.Write("bad.cfg", "[Description]\n");
  RunResult bad = RunDiff({"-c", "bad.cfg", "-r", "src"}, dir.path());
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.err,
            "ERROR loading Project Description file!\n"
            "Error inside Description File for item \"Project_name\"\n\n");
}

// git apply takes every diff that patch -p1 takes: the paths of the diff
// lose the "./", "//" and trailing "/" the command line gave them.
TEST(QuilletDiffPaths, AreOnesGitApplyTakes) {
  struct Row {
    std::vector<std::string> args;
    std::string path;  // in the diff's headers
  };
  if (RunProgram("git", {"--version"}, ".").exit_code != 0) GTEST_SKIP() << "no git here";
  const Row rows[] = {
      {{"-r", "./src"}, "src/main.c"},        {{"-r", "src/"}, "src/main.c"},
      {{"-r", ".//src//"}, "src/main.c"},     {{"-f", "./-name.c"}, "-name.c"},
      {{"-f", "src/./main.c"}, "src/main.c"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.args));
    TempDir dir;
    dir.Write("Project_desc.cfg", kItems + std::string("Line_ends = Keep\n") + Template("/**/"));
    dir.Write("src/main.c", "// $ADD_HEADER$\nint a;\n");
    dir.Write("-name.c", "// $ADD_HEADER$\nint b;\n");
    RunResult diff = RunDiff(row.args, dir.path());
    ASSERT_EQ(diff.exit_code, 1) << diff.err;
    EXPECT_EQ(diff.out.substr(0, diff.out.find("@@")),
              "--- a/" + row.path + "\n+++ b/" + row.path + "\n");
    dir.Write("change.diff", diff.out);
    RunResult check = RunProgram("git", {"apply", "--check", "change.diff"}, dir.path());
    EXPECT_EQ(check.exit_code, 0) << check.err;
    RunResult apply = RunProgram("git", {"apply", "change.diff"}, dir.path());
    ASSERT_EQ(apply.exit_code, 0) << apply.err;
    EXPECT_EQ(dir.Read(row.path), row.path == "-name.c" ? "/**/\nint b;\n" : "/**/\nint a;\n");
  }
}

}  // namespace
}  // namespace quillet::testing
