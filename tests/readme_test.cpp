// The README shows the program as it is: its Usage block is the help screen
// the binary prints, byte for byte, and its pre-commit example runs the hook
// this repository publishes. Both sides are read from the source tree, so a
// change to one that forgets the other fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_binary.h"

namespace quillet::testing {
namespace {

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(QUILLET_SOURCE_DIR) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << relative;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines between the fences of the first fenced block after the line
// `heading`; empty when there is none.
std::vector<std::string> FencedBlockAfter(const std::string& text, const std::string& heading) {
  std::vector<std::string> lines = Lines(text);
  size_t i = 0;
  while (i < lines.size() && lines[i] != heading) ++i;
  while (i < lines.size() && lines[i].rfind("```", 0) != 0) ++i;
  std::vector<std::string> block;
  for (++i; i < lines.size() && lines[i] != "```"; ++i) block.push_back(lines[i]);
  if (i >= lines.size()) block.clear();  // no closing fence
  return block;
}

// The value of the first "key: value" line, whatever its indentation or
// list dash; "" when there is none.
std::string YamlValue(const std::vector<std::string>& lines, const std::string& key) {
  for (const std::string& line : lines) {
    size_t start = line.find_first_not_of(" -");
    if (start != std::string::npos && line.compare(start, key.size() + 2, key + ": ") == 0) {
      return line.substr(start + key.size() + 2);
    }
  }
  return "";
}

TEST(Readme, UsageBlockIsTheHelpScreen) {
  std::vector<std::string> block = FencedBlockAfter(ReadSource("README.md"), "## Usage");
  ASSERT_FALSE(block.empty()) << "README.md: no fenced block under \"## Usage\"";
  ASSERT_EQ(block[0], "$ quillet -h");
  std::string shown;
  for (size_t i = 1; i < block.size(); ++i) shown += block[i] + "\n";

  TempDir dir;
  RunResult run = RunQuillet({"-h"}, dir.path());
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_EQ(shown, run.out) << "README.md's Usage block differs from what quillet -h prints";
}

TEST(Readme, PreCommitExampleRunsThePublishedHook) {
  std::vector<std::string> example = FencedBlockAfter(ReadSource("README.md"), "## pre-commit");
  ASSERT_FALSE(example.empty()) << "README.md: no fenced block under \"## pre-commit\"";
  std::vector<std::string> hook = Lines(ReadSource(".pre-commit-hooks.yaml"));

  EXPECT_EQ(YamlValue(example, "repo"), "local");
  for (const char* key : {"id", "language", "entry", "files"}) {
    SCOPED_TRACE(key);
    EXPECT_NE(YamlValue(hook, key), "");
    EXPECT_EQ(YamlValue(example, key), YamlValue(hook, key));
  }
}

// The published hook as pre-commit runs it: its entry split as the shell
// splits it, then the args, then the staged names relative to the top of the
// repository, with the built quillet first on PATH.
TEST(Readme, PreCommitHookStampsEachStagedFile) {
  const std::string entry = YamlValue(Lines(ReadSource(".pre-commit-hooks.yaml")), "entry");
  ASSERT_NE(entry, "");
  const std::string run_of_main = BannerText() + "Processing main.c\n\nJob complete !\n";
  const std::string run_of_dash = BannerText() + "Processing -name.c\n\nJob complete !\n";
  const std::string verbose = "-------> Header Flag found !\n-------> 2 Flag(s) found !\n";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> files;
    int exit_code;
    std::string out;
  };
  const Case cases[] = {
      // A top-level name that begins with "-", first or not, is a file.
      {{"--config=tools/desc.cfg"}, {"-name.c", "src/main.c"}, 0, run_of_dash + run_of_main},
      {{"--config=tools/desc.cfg", "-v"},
       {"src/main.c", "-name.c"},
       0,
       BannerText() + "Processing main.c\n" + verbose + "\nJob complete !\n" + BannerText() +
           "Processing -name.c\n" + verbose + "\nJob complete !\n"},
      // No Project_desc.cfg at the top: the run fails, and so does the hook.
      {{},
       {"src/main.c"},
       1,
       BannerText() + "ERROR loading Project Description, file not found!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + " " + ::testing::PrintToString(c.files));
    TempDir repo;
    repo.Write("tools/desc.cfg",
               "[Description]\nProject_name = Demo\nProject_brief = b\nProject_version = 1\n"
               "Author = a\nLanguage = c\nLine_ends = Keep\n[Header]\n"
               "/* $PROJECT_NAME$ - $FILE_NAME$ */\n");
    repo.Write("-name.c", "// $ADD_HEADER$\nint a;\n");
    repo.Write("src/main.c", "// $ADD_HEADER$\nint b;\n");
    std::vector<std::string> argv = {"-c", entry + " \"$@\"", "pre-commit"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.insert(argv.end(), c.files.begin(), c.files.end());
    RunOptions options;
    options.env = {"PATH=" + QuilletBinaryDir() + ":" + std::getenv("PATH")};
    RunResult run = RunProgram("bash", argv, repo.path(), options);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_EQ(run.out, c.out);
    const bool stamped = c.exit_code == 0;
    EXPECT_EQ(repo.Read("src/main.c"),
              stamped ? "/* Demo - main.c */\nint b;\n" : "// $ADD_HEADER$\nint b;\n");
    if (stamped) {
      EXPECT_EQ(repo.Read("-name.c"), "/* Demo - -name.c */\nint a;\n");
    }
  }
}

// The Quick start's first command, run from a directory that is not the
// checkout, on the binary the suite built instead of a release build.
TEST(QuickStart, TryExampleRunsFromAnyDirectory) {
  TempDir elsewhere;
  TempDir tmp;
  RunOptions options;
  options.env = {"QUILLET_BUILD_DIR=" + QuilletBinaryDir(), "TMPDIR=" + tmp.path()};
  RunResult run = RunProgram("bash", {std::string(QUILLET_SOURCE_DIR) + "/scripts/try-example"},
                             elsewhere.path(), options);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(elsewhere.List().empty()) << "try-example wrote into the working directory";

  // The copy is in a new directory of TMPDIR, and the script shows the stamped main.c.
  std::vector<std::string> made = tmp.List();
  ASSERT_EQ(made.size(), 1u);
  const std::string copy = made[0] + "/c_project";
  const std::string main_c = tmp.Read(copy + "/src/main.c");
  EXPECT_EQ(main_c.rfind("/*****", 0), 0u) << main_c;
  EXPECT_NE(main_c.find(" * Project : Demo Calculator 0.3.1\n"), std::string::npos) << main_c;
  const std::string shown =
      "\nJob complete !\n\n== src/main.c after stamping (in " + tmp.Path(copy) + ") ==\n" + main_c;
  EXPECT_EQ(run.out.substr(run.out.size() - std::min(run.out.size(), shown.size())), shown);
}

}  // namespace
}  // namespace quillet::testing
