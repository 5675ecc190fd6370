// The item "Line_ends" end to end: which line end every written line gets in
// the modes CRLF, LF and Keep, for every kind of source line end, around the
// header marker, an include, a licence split into lines and a marker on a
// last line without a line end; and stamped shell scripts that still run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "run_binary.h"

namespace quillet::testing {
namespace {

const std::string kCrLf = "\r\n";
const std::string kLf = "\n";
const std::string kCr = "\r";
const std::string kNone;

// The header template holds the licence, so that its "%" breaks a template
// line; the include file has line ends of its own, which never show.
std::string Description(const std::string& line_ends_item) {
  return "[Description]\n"
         "Project_name=Quillet\n"
         "Project_brief=Stamps headers\n"
         "Project_version=1.5\n"
         "Author=Ann\n"
         "Licence=ignored|L1%L2\n"
         "Language=c\n" +
         line_ends_item +
         "[Header]\n"
         "/* $PROJECT_NAME$\n"
         " * $LICENCE$\n"
         " */\n";
}
const char kInclude[] = "I1\r\nI2 $AUTHOR$\rI3";

struct Mode {
  const char* name;
  std::string item;  // the "Line_ends" item line, "" for none
};
const Mode kCrLfDefault = {"no item", ""};
const Mode kCrLfMode = {"CRLF", "Line_ends = crlf\n"};
const Mode kLfMode = {"LF", "Line_ends = \"LF\"\n"};
const Mode kKeepMode = {"Keep", "Line_ends = Keep\n"};

// Stamps main.c holding `source` and returns its bytes afterwards.
std::string StampedWith(const Mode& mode, const std::string& source) {
  TempDir dir;
  dir.Write("Project_desc.cfg", Description(mode.item));
  dir.Write("inc.txt", kInclude);
  dir.Write("main.c", source);
  RunResult r = RunQuillet({"-f", "main.c"}, dir.path());
  EXPECT_EQ(r.out, BannerText() + "Processing main.c\n\nJob complete !\n\n");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"Project_desc.cfg", "inc.txt", "main.c"}));
  return dir.Read("main.c");
}

// Five source lines: a flag, the header marker, the include marker, the
// licence flag and a plain line, ended by `e[0]` to `e[4]`.
std::string Source(const std::vector<std::string>& e) {
  return "a $AUTHOR$" + e[0] + "// $ADD_HEADER$" + e[1] + "// $EXTERN_FILE$ inc.txt" + e[2] +
         "// $LICENCE$ ." + e[3] + "b" + e[4];
}
// What those lines become, each group of output lines ended by the end given
// for its source line: the template and the licence breaks inside it take the
// end of the header marker line, the included lines that of the include line.
std::string Stamped(const std::vector<std::string>& e) {
  return "a Ann" + e[0] + "/* Quillet" + e[1] + " * L1" + e[1] + "L2" + e[1] + " */" + e[1] + "I1" +
         e[2] + "I2 Ann" + e[2] + "I3" + e[2] + "// L1" + e[3] + "L2 ." + e[3] + "b" + e[4];
}

struct EndsCase {
  const char* name;
  std::vector<std::string> source;  // the ends of the five source lines
  std::vector<std::string> keep;    // the ends they come out with in Keep mode
};

TEST(LineEndsEndToEnd, EveryModeOverEveryKindOfSourceLineEnd) {
  const std::vector<std::string> all_crlf(5, kCrLf);
  const std::vector<std::string> all_lf(5, kLf);
  const std::vector<EndsCase> cases = {
      {"LF", all_lf, all_lf},
      {"CR LF", all_crlf, all_crlf},
      {"lone CR", {kCr, kCr, kCr, kCr, kCr}, {kCr, kCr, kCr, kCr, kCr}},
      {"mixed", {kCrLf, kLf, kCr, kCrLf, kCr}, {kCrLf, kLf, kCr, kCrLf, kCr}},
      {"no final line end", {kLf, kLf, kLf, kLf, kNone}, {kLf, kLf, kLf, kLf, kNone}},
      {"mixed, no final line end",
       {kCrLf, kCrLf, kCr, kLf, kNone},
       {kCrLf, kCrLf, kCr, kLf, kNone}},
  };
  for (const EndsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = Source(c.source);
    EXPECT_EQ(StampedWith(kCrLfDefault, source), Stamped(all_crlf));
    EXPECT_EQ(StampedWith(kCrLfMode, source), Stamped(all_crlf));
    EXPECT_EQ(StampedWith(kLfMode, source), Stamped(all_lf));
    EXPECT_EQ(StampedWith(kKeepMode, source), Stamped(c.keep));
  }
}

struct BytesCase {
  const char* name;
  std::string source;
  std::string crlf;
  std::string lf;
  std::string keep;
};

TEST(LineEndsEndToEnd, MarkerOnTheLastLineWithoutALineEnd) {
  const std::vector<BytesCase> cases = {
      {"empty file", "", "", "", ""},
      {"no line end at all", "a $AUTHOR$", "a Ann\r\n", "a Ann\n", "a Ann"},
      {"header marker, only line", "// $ADD_HEADER$", "/* Quillet\r\n * L1\r\nL2\r\n */\r\n",
       "/* Quillet\n * L1\nL2\n */\n", "/* Quillet\n * L1\nL2\n */"},
      {"header marker after LF", "a\n// $ADD_HEADER$", "a\r\n/* Quillet\r\n * L1\r\nL2\r\n */\r\n",
       "a\n/* Quillet\n * L1\nL2\n */\n", "a\n/* Quillet\n * L1\nL2\n */"},
      // The file's first line end, not the one before the marker.
      {"header marker, first line end CR LF", "a\r\nb\n// $ADD_HEADER$",
       "a\r\nb\r\n/* Quillet\r\n * L1\r\nL2\r\n */\r\n", "a\nb\n/* Quillet\n * L1\nL2\n */\n",
       "a\r\nb\n/* Quillet\r\n * L1\r\nL2\r\n */"},
      // The first line end read through a line that may hold a flag.
      {"header marker, first line holds a $", "$x\rb\r\n// $ADD_HEADER$",
       "$x\r\nb\r\n/* Quillet\r\n * L1\r\nL2\r\n */\r\n", "$x\nb\n/* Quillet\n * L1\nL2\n */\n",
       "$x\rb\r\n/* Quillet\r * L1\rL2\r */"},
      {"include after lone CR", "a\r// $EXTERN_FILE$ inc.txt", "a\r\nI1\r\nI2 Ann\r\nI3\r\n",
       "a\nI1\nI2 Ann\nI3\n", "a\rI1\rI2 Ann\rI3"},
      {"licence line after CR LF", "a\r\n// $LICENCE$ .", "a\r\n// L1\r\nL2 .\r\n",
       "a\n// L1\nL2 .\n", "a\r\n// L1\r\nL2 ."},
      {"licence, only line", "$LICENCE$", "L1\r\nL2\r\n", "L1\nL2\n", "L1\nL2"},
  };
  for (const BytesCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StampedWith(kCrLfDefault, c.source), c.crlf);
    EXPECT_EQ(StampedWith(kLfMode, c.source), c.lf);
    EXPECT_EQ(StampedWith(kKeepMode, c.source), c.keep);
  }
}

// A value other than the licence keeps its CR and LF bytes in every mode:
// only the licence's "%" is a line break.
TEST(LineEndsEndToEnd, OnlyTheLicencePercentBecomesALineBreak) {
  for (const Mode& mode : {kCrLfMode, kLfMode, kKeepMode}) {
    SCOPED_TRACE(mode.name);
    TempDir dir;
    dir.Write("Project_desc.cfg", Description(mode.item));
    const std::string name = "we\rird\n.c";
    dir.Write(name, "$FILE_NAME$ $LICENCE$\r\n");
    RunQuillet({"-f", name}, dir.path());
    const std::string end = mode.item == kLfMode.item ? kLf : kCrLf;
    EXPECT_EQ(dir.Read(name), "we\rird\n.c L1" + end + "L2" + end);
  }
}

// A long file whose lines pass whole from buffer to buffer, CR LF pairs
// falling on every place of the read buffer's border: Keep gives it back.
TEST(LineEndsEndToEnd, KeepGivesBackAFileWithoutFlagsByteForByte) {
  std::string text;
  const char* const kEnds[] = {"\r\n", "\n", "\r", "\r\r\n", "\n\r"};
  for (size_t i = 0; text.size() < 300 * 1024; ++i) {
    text += std::string(i % 41, static_cast<char>('a' + i % 26)) + kEnds[i % 5];
  }
  text += "no end";
  EXPECT_EQ(StampedWith(kKeepMode, text), text);
}

struct Shell {
  int status = -1;
  std::string out;
};

// Runs `command` under /bin/sh in `dir`, standard output captured.
Shell RunShell(const std::string& dir, const std::string& command) {
  Shell result;
  FILE* pipe = popen(("cd '" + dir + "' && " + command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[256];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    result.out.append(buffer, got);
  result.status = pclose(pipe);
  return result;
}

TEST(LineEndsEndToEnd, StampedShellScriptStillRuns) {
  const std::string script =
      "#!/bin/bash\n"
      "# $ADD_HEADER$\n"
      "for i in 1 2; do\n"
      "  echo \"$i: $PROJECT_NAME$ by $AUTHOR$\"\n"
      "done\n";
  const std::string header =
      "# $PROJECT_NAME$ $PROJECT_VER$\n"
      "# $LICENCE$\n";
  for (const Mode& mode : {kLfMode, kKeepMode}) {
    SCOPED_TRACE(mode.name);
    TempDir dir;
    dir.Write("Project_desc.cfg",
              "[Description]\nProject_name=Quillet\nProject_brief=b\nProject_version=1.5\n"
              "Author=Ann\nLicence=MIT%# see LICENSE\nLanguage=shell\n" +
                  mode.item + "[Header]\n" + header);
    dir.Write("bin/run.sh", script);
    ASSERT_EQ(chmod(dir.Path("bin/run.sh").c_str(), 0755), 0);
    RunResult r = RunQuillet({"-r", "bin"}, dir.path());
    EXPECT_EQ(r.out, BannerText() +
                         "Recursive search for Shell files (*.sh) inside bin in progress ...\n"
                         "Search finished, found :1 file(s)\n\n"
                         "Processing run.sh\n\nJob complete !\n\n");
    EXPECT_EQ(dir.Read("bin/run.sh"),
              "#!/bin/bash\n"
              "# Quillet 1.5\n"
              "# MIT\n"
              "# see LICENSE\n"
              "for i in 1 2; do\n"
              "  echo \"$i: Quillet by Ann\"\n"
              "done\n");
    for (const char* command : {"bash bin/run.sh", "./bin/run.sh"}) {
      SCOPED_TRACE(command);
      Shell run = RunShell(dir.path(), command);
      EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
      EXPECT_EQ(run.out, "1: Quillet by Ann\n2: Quillet by Ann\n");
    }
  }
}

// The example project keeps its LF line ends, and its shell script, stamped
// with the shell description, still runs.
TEST(LineEndsEndToEnd, ExampleProjectKeepsItsLineEndsAndItsScriptRuns) {
  TempDir dir;
  std::filesystem::copy(std::string(QUILLET_SOURCE_DIR) + "/examples/c_project", dir.Path("ex"),
                        std::filesystem::copy_options::recursive);
  const std::string ex = dir.Path("ex");
  const std::string script = dir.Read("ex/src/build.sh");
  RunResult c_run = RunQuillet({"-r", "src"}, ex);
  EXPECT_NE(c_run.out.find("Processing main.c\n"), std::string::npos) << c_run.out;
  EXPECT_NE(c_run.out.find("\nJob complete !\n"), std::string::npos) << c_run.out;
  const std::string main_c = dir.Read("ex/src/main.c");
  EXPECT_EQ(main_c.rfind("/*****", 0), 0u) << main_c;
  EXPECT_EQ(main_c.find('\r'), std::string::npos) << main_c;
  EXPECT_NE(main_c.find("\nint main(void) { return add(1, 2) == 3 ? 0 : 1; }\n"),
            std::string::npos);
  EXPECT_EQ(dir.Read("ex/src/build.sh"), script);

  RunResult shell_run = RunQuillet({"-c", "Project_desc_shell.cfg", "-r", "src"}, ex);
  EXPECT_NE(shell_run.out.find("Processing build.sh\n"), std::string::npos) << shell_run.out;
  EXPECT_EQ(dir.Read("ex/src/build.sh"),
            "#!/bin/sh\n"
            "# Demo Calculator 0.3.1 - build.sh, by Ada Example\n"
            "# SPDX-License-Identifier: MIT\n"
            "# Copyright (c) the authors of Demo Calculator\n"
            "# No C source: \"quillet -r src\" leaves this script alone, while\n"
            "# \"quillet -c Project_desc_shell.cfg -r src\" stamps it, and it still runs.\n"
            "echo \"building Demo Calculator 0.3.1\"\n");
  for (const char* command : {"sh src/build.sh", "bash src/build.sh"}) {
    SCOPED_TRACE(command);
    Shell run = RunShell(ex, command);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
    EXPECT_EQ(run.out, "building Demo Calculator 0.3.1\n");
  }
}

}  // namespace
}  // namespace quillet::testing
