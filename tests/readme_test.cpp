// The README, the reference pages of docs/ and the manual pages show the
// programs as they are: the Usage block of docs/usage.md is the help screen
// the binary prints, byte for byte, and so is the quillet-diff help block of
// docs/quillet-diff.md; the README's pre-commit examples are the hooks this
// repository publishes, which stamp, or check without changing, the files
// pre-commit hands them; the projects of the README's walkthrough, of
// docs/description.md and of the manuals' EXAMPLES come out as they show
// them, compared by quillet-diff as well, and so does the file of the refresh
// example of docs/refresh.md; the Quick start runs; the package lists of the
// README and of docs/development.md agree with the CI's; and every page of
// docs/ is listed in its index, every link between them leads to a file.
// Both sides are read from the source tree, so a change to one that forgets
// the other fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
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

// The text of every fenced block, each of its lines ended by "\n".
std::vector<std::string> FencedBlocks(const std::string& markdown) {
  std::vector<std::string> blocks;
  std::string block;
  bool inside = false;
  for (const std::string& line : Lines(markdown)) {
    if (line.rfind("```", 0) == 0) {
      if (inside) blocks.push_back(block);
      inside = !inside;
      block.clear();
    } else if (inside) {
      block += line + "\n";
    }
  }
  return blocks;
}

// The text of every display of the manual page (.EX to .EE), each of its
// lines ended by "\n", with the escapes the page writes there turned back
// into the characters they print.
std::vector<std::string> ManualDisplays(const std::string& roff) {
  const std::pair<const char*, const char*> escapes[] = {
      {"\\-", "-"}, {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\&", ""}, {"\\e", "\\"}};
  std::vector<std::string> displays;
  std::string display;
  bool inside = false;
  for (std::string line : Lines(roff)) {
    if (line == ".EX" || line == ".EE") {
      if (inside) displays.push_back(display);
      inside = line == ".EX";
      display.clear();
    } else if (inside) {
      for (const auto& [escape, text] : escapes) {
        for (size_t at = 0; (at = line.find(escape, at)) != std::string::npos;) {
          line.replace(at, std::string(escape).size(), text);
          at += std::string(text).size();
        }
      }
      display += line + "\n";
    }
  }
  return displays;
}

bool Shows(const std::vector<std::string>& blocks, const std::string& text) {
  return std::find(blocks.begin(), blocks.end(), text) != blocks.end();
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

// The hooks of a pre-commit YAML text by id, each as its lines from its
// "- id:" line to the next one.
std::map<std::string, std::vector<std::string>> HooksById(const std::vector<std::string>& lines) {
  std::map<std::string, std::vector<std::string>> hooks;
  std::vector<std::string>* hook = nullptr;
  for (const std::string& line : lines) {
    size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && line.compare(start, 6, "- id: ") == 0) {
      hook = &hooks[line.substr(start + 6)];
    }
    if (hook != nullptr) hook->push_back(line);
  }
  return hooks;
}

std::map<std::string, std::vector<std::string>> PublishedHooks() {
  return HooksById(Lines(ReadSource(".pre-commit-hooks.yaml")));
}

TEST(Readme, UsageBlockIsTheHelpScreen) {
  std::vector<std::string> block = FencedBlockAfter(ReadSource("docs/usage.md"), "## Usage");
  ASSERT_FALSE(block.empty()) << "docs/usage.md: no fenced block under \"## Usage\"";
  ASSERT_EQ(block[0], "$ quillet -h");
  std::string shown;
  for (size_t i = 1; i < block.size(); ++i) shown += block[i] + "\n";

  TempDir dir;
  RunResult run = RunQuillet({"-h"}, dir.path());
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_EQ(shown, run.out) << "docs/usage.md's Usage block differs from what quillet -h prints";
}

// Every hook the repository publishes is shown in the README as a local one,
// the stamping hook first under "## pre-commit", and the README shows no
// other local hook.
TEST(Readme, DiffHelpBlockIsItsHelp) {
  TempDir dir;
  RunResult run = RunProgram(QUILLET_DIFF_BINARY, {"-h"}, dir.path());
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_TRUE(
      Shows(FencedBlocks(ReadSource("docs/quillet-diff.md")), "$ quillet-diff -h\n" + run.out))
      << "docs/quillet-diff.md does not show quillet-diff -h as it prints:\n"
      << run.out;
}

TEST(Readme, PreCommitExamplesAreThePublishedHooks) {
  const std::string readme = ReadSource("README.md");
  std::vector<std::string> example = FencedBlockAfter(readme, "## pre-commit");
  ASSERT_FALSE(example.empty()) << "README.md: no fenced block under \"## pre-commit\"";
  EXPECT_EQ(YamlValue(example, "id"), "quillet");
  std::map<std::string, std::vector<std::string>> shown;
  for (const std::string& block : FencedBlocks(readme)) {
    if (block.find("- repo: local\n") == std::string::npos) continue;
    EXPECT_EQ(YamlValue(Lines(block), "repo"), "local") << block;
    shown.merge(HooksById(Lines(block)));
  }

  const std::map<std::string, std::vector<std::string>> published = PublishedHooks();
  std::set<std::string> published_ids, shown_ids;
  for (const auto& hook : published) published_ids.insert(hook.first);
  for (const auto& hook : shown) shown_ids.insert(hook.first);
  EXPECT_EQ(published_ids, (std::set<std::string>{"quillet", "quillet-diff"}));
  EXPECT_EQ(shown_ids, published_ids);
  for (const auto& [id, hook] : published) {
    for (const char* key : {"id", "language", "entry", "files"}) {
      SCOPED_TRACE(id + " " + key);
      EXPECT_NE(YamlValue(hook, key), "");
      EXPECT_EQ(YamlValue(shown[id], key), YamlValue(hook, key));
    }
  }
}

// A published hook as pre-commit runs it: its entry split as the shell splits
// it, then the args, then the staged names relative to the top of the
// repository, with the built programs first on PATH.
RunResult RunHook(const std::string& id, const std::vector<std::string>& args,
                  const std::vector<std::string>& files, const TempDir& repo) {
  const std::string entry = YamlValue(PublishedHooks()[id], "entry");
  EXPECT_NE(entry, "") << id;
  std::vector<std::string> argv = {"-c", entry + " \"$@\"", "pre-commit"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), files.begin(), files.end());
  RunOptions options;
  options.env = {"PATH=" + QuilletBinaryDir() + ":" + std::getenv("PATH")};
  return RunProgram("bash", argv, repo.path(), options);
}

// The description of the repositories the hooks run in, kept below tools/.
const char kHookDescription[] =
    "[Description]\nProject_name = Demo\nProject_brief = b\nProject_version = 1\n"
    "Author = a\nLanguage = c\nLine_ends = Keep\n[Header]\n"
    "/* $PROJECT_NAME$ - $FILE_NAME$ */\n";

TEST(Readme, PreCommitHookStampsEachStagedFile) {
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
    repo.Write("tools/desc.cfg", kHookDescription);
    repo.Write("-name.c", "// $ADD_HEADER$\nint a;\n");
    repo.Write("src/main.c", "// $ADD_HEADER$\nint b;\n");
    RunResult run = RunHook("quillet", c.args, c.files, repo);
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

// The check hook fails while a staged file would change, shows what would
// change, and leaves every file as it was.
TEST(Readme, PreCommitCheckHookFailsWhileAStagedFileWouldChange) {
  const std::string diff_of_dash =
      "--- a/-name.c\n+++ b/-name.c\n@@ -1,2 +1,2 @@\n-// $ADD_HEADER$\n"
      "+/* Demo - -name.c */\n int a;\n";
  const std::string diff_of_main =
      "--- a/src/main.c\n+++ b/src/main.c\n@@ -1,2 +1,2 @@\n-// $ADD_HEADER$\n"
      "+/* Demo - main.c */\n int b;\n";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> files;
    bool fails;
    std::string out;
    std::string err;  // quiet but for trouble
  };
  const Case cases[] = {
      {{"--config=tools/desc.cfg"}, {"src/done.c"}, false, "", ""},
      // Only the files that would change show; a name that begins with "-"
      // is a file, and the diff names it as git apply takes it.
      {{"--config=tools/desc.cfg"},
       {"-name.c", "src/done.c", "src/main.c"},
       true,
       diff_of_dash + diff_of_main,
       ""},
      {{"--config=tools/desc.cfg", "--name-only"},
       {"src/main.c", "src/done.c"},
       true,
       "src/main.c\n",
       ""},
      // No Project_desc.cfg at the top: trouble, which fails the hook too.
      {{},
       {"src/done.c"},
       true,
       "",
       "ERROR loading Project Description, file not found!\n\n"
       "quillet-diff: no description file \"Project_desc.cfg\" in the working directory; run "
       "quillet-diff in the project's top directory, or give the description's path with -c\n"},
  };
  const std::map<std::string, std::string> files = {
      {"tools/desc.cfg", kHookDescription},
      {"-name.c", "// $ADD_HEADER$\nint a;\n"},
      {"src/main.c", "// $ADD_HEADER$\nint b;\n"},
      {"src/done.c", "/* Demo - done.c */\nint c;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + " " + ::testing::PrintToString(c.files));
    TempDir repo;
    for (const auto& [path, text] : files) repo.Write(path, text);
    RunResult run = RunHook("quillet-diff", c.args, c.files, repo);
    EXPECT_EQ(run.exit_code != 0, c.fails) << run.exit_code << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    for (const auto& [path, text] : files) EXPECT_EQ(repo.Read(path), text) << path;
    EXPECT_EQ(repo.List(), (std::vector<std::string>{"-name.c", "src", "tools"}));
    EXPECT_EQ(repo.List("src"), (std::vector<std::string>{"done.c", "main.c"}));
  }
}

// The projects of the README's walkthrough, which are those of the manual
// page's EXAMPLES: a C project that includes a notice, and a shell project,
// both with Line_ends = Keep and licences whose lines bring their comment
// prefix. Their templates use no date flag, so that a run prints what the
// documents show on any day.
struct ShownFile {
  const char* path;
  const char* text;
};
const ShownFile kCProject[] = {
    {"Project_desc.cfg",
     "[Description]\n"
     "Project_name = Demo Calculator\n"
     "Project_brief = \"A tiny calculator\"\n"
     "Project_version = 0.3.1\n"
     "Author = Ada Example\n"
     "Licence = SPDX| * SPDX-License-Identifier: MIT% * Copyright (c) the authors\n"
     "Language = c\n"
     "Line_ends = Keep\n"
     "\n"
     "[Header]\n"
     "/* $PROJECT_NAME$ $PROJECT_VER$ - $FILE_NAME$\n"
     "$LICENCE$\n"
     " */\n"},
    {"notice.txt", "// $PROJECT_NAME$ is kept by $AUTHOR$.\n"},
    {"src/main.c",
     "// $ADD_HEADER$\n"
     "// $EXTERN_FILE$ notice.txt\n"
     "int main(void) { return 0; }\n"},
};
const ShownFile kShellProject[] = {
    {"Project_desc.cfg",
     "[Description]\n"
     "Project_name = Demo Calculator\n"
     "Project_brief = \"A tiny calculator\"\n"
     "Project_version = 0.3.1\n"
     "Author = Ada Example\n"
     "Licence = # SPDX-License-Identifier: MIT%# Copyright (c) the authors\n"
     "Language = shell\n"
     "Line_ends = Keep\n"
     "\n"
     "[Header]\n"
     "# $PROJECT_NAME$ $PROJECT_VER$ - $FILE_NAME$\n"
     "$LICENCE$\n"},
    {"bin/run.sh",
     "#!/bin/bash\n"
     "# $ADD_HEADER$\n"
     "echo \"$PROJECT_NAME$ $PROJECT_VER$\"\n"},
};

// The refresh example of docs/refresh.md and the manual page: a C project
// whose tree was stamped at 0.3.1 on 1 March 2020, with the description of
// then kept as stamped/0.3.1.cfg; the description of now is at 0.4.0, with a
// template line more, names it in Refresh and adds headers where they lack.
// The refreshed header keeps the date it holds, so a run gives what the
// documents show on any day.
const ShownFile kRefreshProject[] = {
    {"stamped/0.3.1.cfg",
     "[Description]\n"
     "Project_name = Demo Calculator\n"
     "Project_brief = \"A tiny calculator\"\n"
     "Project_version = 0.3.1\n"
     "Author = Ada Example\n"
     "Licence = SPDX| * SPDX-License-Identifier: MIT% * Copyright (c) the authors\n"
     "Language = c\n"
     "Line_ends = Keep\n"
     "\n"
     "[Header]\n"
     "/* $PROJECT_NAME$ $PROJECT_VER$ - $FILE_NAME$\n"
     " * Stamped on $DATE$\n"
     "$LICENCE$\n"
     " */\n"},
    {"Project_desc.cfg",
     "[Description]\n"
     "Project_name = Demo Calculator\n"
     "Project_brief = \"A tiny calculator\"\n"
     "Project_version = 0.4.0\n"
     "Author = Ada Example\n"
     "Licence = SPDX| * SPDX-License-Identifier: MIT% * Copyright (c) the authors\n"
     "Language = c\n"
     "Line_ends = Keep\n"
     "Refresh = stamped/0.3.1.cfg\n"
     "Add_header = Yes\n"
     "\n"
     "[Header]\n"
     "/* $PROJECT_NAME$ $PROJECT_VER$ - $FILE_NAME$\n"
     " * $PROJECT_BRIEF$\n"
     " * Stamped on $DATE$\n"
     "$LICENCE$\n"
     " */\n"},
    {"src/util.c",
     "/* Demo Calculator 0.3.1 - util.c\n"
     " * Stamped on 3/1/20\n"
     " * SPDX-License-Identifier: MIT\n"
     " * Copyright (c) the authors\n"
     " */\n"
     "int util(void) { return 1; }\n"},
    {"src/calc.c", "int calc(void) { return 2; }\n"},
};
// How docs/refresh.md renames the stamped file.
const char kRefreshRename[] = "git mv src/util.c src/net_util.c\n";

template <size_t N>
void WriteProject(const TempDir& dir, const ShownFile (&files)[N]) {
  for (const ShownFile& file : files) dir.Write(file.path, file.text);
}

TEST(Docs, ShowTheFilesOfTheirProjectsAsTheTestWritesThem) {
  const std::vector<std::string> manual = ManualDisplays(ReadSource("doc/quillet.1"));
  auto check = [&](const ShownFile& file, const std::string& page) {
    SCOPED_TRACE(file.path);
    EXPECT_TRUE(Shows(FencedBlocks(ReadSource(page)), file.text))
        << page << " does not show this file:\n"
        << file.text;
    EXPECT_TRUE(Shows(manual, file.text)) << "doc/quillet.1 does not show this file:\n"
                                          << file.text;
  };
  for (const ShownFile& file : kCProject) check(file, "README.md");
  for (const ShownFile& file : kShellProject) check(file, "docs/description.md");
  for (const ShownFile& file : kRefreshProject) check(file, "docs/refresh.md");
}

TEST(Docs, CProjectComesOutAsShown) {
  // The README runs quillet -r src in the top directory, then shows the file.
  TempDir dir;
  WriteProject(dir, kCProject);
  RunResult run = RunQuillet({"-r", "src"}, dir.path());
  ASSERT_EQ(run.exit_code, 0);
  const std::string stamped = dir.Read("src/main.c");
  EXPECT_EQ(stamped.find_first_of("$\r"), std::string::npos) << stamped;
  EXPECT_TRUE(Shows(FencedBlocks(ReadSource("README.md")),
                    "$ quillet -r src\n" + run.out + "$ cat src/main.c\n" + stamped))
      << "README.md does not show this run:\n"
      << run.out << stamped;

  // The manual page stamps the same file with -v -f.
  TempDir fresh;
  WriteProject(fresh, kCProject);
  RunResult verbose = RunQuillet({"-v", "-f", "src/main.c"}, fresh.path());
  const std::vector<std::string> manual = ManualDisplays(ReadSource("doc/quillet.1"));
  EXPECT_TRUE(Shows(manual, "quillet -v -f src/main.c\n"));
  EXPECT_TRUE(Shows(manual, verbose.out)) << "doc/quillet.1 does not show:\n" << verbose.out;
  EXPECT_EQ(fresh.Read("src/main.c"), stamped);
  EXPECT_TRUE(Shows(manual, stamped)) << "doc/quillet.1 does not show:\n" << stamped;
}

// quillet-diff on the C project before it is stamped. The README shows the
// whole run as a terminal does (standard error, quiet here, and the diff)
// and its CI step's --name-only; the manual page shows the diff.
TEST(Docs, CProjectDiffIsShownAsQuilletDiffPrintsIt) {
  TempDir dir;
  WriteProject(dir, kCProject);
  RunResult diff = RunProgram(QUILLET_DIFF_BINARY, {"-r", "src"}, dir.path());
  ASSERT_EQ(diff.exit_code, 1) << diff.err;
  RunResult names = RunProgram(QUILLET_DIFF_BINARY, {"-r", "src", "--name-only"}, dir.path());
  ASSERT_EQ(names.exit_code, 1) << names.err;

  const std::vector<std::string> readme = FencedBlocks(ReadSource("README.md"));
  const std::string run_shown = "$ quillet-diff -r src\n" + diff.err + diff.out + "$ echo $?\n1\n";
  EXPECT_TRUE(Shows(readme, run_shown)) << "README.md does not show this run:\n" << run_shown;
  const std::string names_shown =
      "$ quillet-diff -r src --name-only 2>/dev/null\n" + names.out + "$ echo $?\n1\n";
  EXPECT_TRUE(Shows(readme, names_shown)) << "README.md does not show this run:\n" << names_shown;

  const std::vector<std::string> manual = ManualDisplays(ReadSource("doc/quillet-diff.1"));
  EXPECT_TRUE(Shows(manual, "quillet-diff -r src 2>/dev/null\n"));
  EXPECT_TRUE(Shows(manual, diff.out)) << "doc/quillet-diff.1 does not show:\n" << diff.out;
}

TEST(Docs, ShellProjectComesOutAsShownAndStillRuns) {
  TempDir dir;
  WriteProject(dir, kShellProject);
  RunResult run = RunQuillet({"-r", "bin"}, dir.path());
  ASSERT_EQ(run.exit_code, 0);
  const std::string stamped = dir.Read("bin/run.sh");
  EXPECT_EQ(stamped.find_first_of("$\r"), std::string::npos) << stamped;
  RunResult script = RunProgram("bash", {"bin/run.sh"}, dir.path());
  EXPECT_EQ(script.exit_code, 0);
  EXPECT_EQ(script.err, "");

  EXPECT_TRUE(Shows(FencedBlocks(ReadSource("docs/description.md")),
                    "$ quillet -r bin\n" + run.out + "$ cat bin/run.sh\n" + stamped +
                        "$ bash bin/run.sh\n" + script.out))
      << "docs/description.md does not show this run:\n"
      << run.out << stamped << script.out;
  const std::vector<std::string> manual = ManualDisplays(ReadSource("doc/quillet.1"));
  EXPECT_TRUE(Shows(manual, stamped)) << "doc/quillet.1 does not show:\n" << stamped;
  EXPECT_TRUE(Shows(manual, script.out)) << "doc/quillet.1 does not show:\n" << script.out;
}

// The file of the refresh example is what a marker line stamps with the
// description kept in stamped/, on the day it shows.
TEST(Docs, RefreshExampleFileIsWhatTheMarkerStamped) {
  TempDir dir;
  WriteProject(dir, kRefreshProject);
  dir.Write("src/util.c", "// $ADD_HEADER$\nint util(void) { return 1; }\n");
  RunResult run = RunQuillet({"-c", "stamped/0.3.1.cfg", "-f", "src/util.c"}, dir.path());
  ASSERT_EQ(run.exit_code, 0);
  ASSERT_NE(run.out.find("Job complete !"), std::string::npos) << run.out;
  std::string stamped = dir.Read("src/util.c");
  const std::string date_line = " * Stamped on ";
  const size_t date = stamped.find(date_line);
  ASSERT_NE(date, std::string::npos) << stamped;
  const size_t from = date + date_line.size();
  const size_t to = stamped.find('\n', from);
  ASSERT_GT(to, from) << stamped;
  stamped.replace(from, to - from, "3/1/20");
  EXPECT_EQ(stamped, kRefreshProject[2].text);
}

// docs/refresh.md renames the stamped file, previews with quillet-diff, then
// refreshes with -v: the renamed file's header is refreshed, its date kept,
// and the new file gets the header a marker line would give it today; the
// manual page runs without -v. Both show the same file, which a second run
// leaves as it is.
TEST(Docs, RefreshExampleComesOutAsShown) {
  // The test directory is no repository: git mv is a plain mv here.
  const std::string rename = std::string("git() { shift; mv \"$@\"; }\n") + kRefreshRename;
  TempDir dir;
  WriteProject(dir, kRefreshProject);
  RunResult moved = RunProgram("bash", {"-e", "-c", rename}, dir.path());
  ASSERT_EQ(moved.exit_code, 0) << moved.err;
  ASSERT_EQ(dir.List("src"), (std::vector<std::string>{"calc.c", "net_util.c"}));
  RunResult names = RunProgram(QUILLET_DIFF_BINARY, {"-r", "src", "--name-only"}, dir.path());
  ASSERT_EQ(names.exit_code, 1) << names.err;
  const std::vector<std::string> page = FencedBlocks(ReadSource("docs/refresh.md"));
  const std::string preview = std::string("$ ") + kRefreshRename +
                              "$ quillet-diff -r src --name-only 2>/dev/null\n" + names.out;
  EXPECT_TRUE(Shows(page, preview)) << "docs/refresh.md does not show:\n" << preview;

  RunResult run = RunQuillet({"-v", "-r", "src"}, dir.path());
  ASSERT_EQ(run.exit_code, 0);
  const std::string refreshed = dir.Read("src/net_util.c");
  EXPECT_EQ(refreshed.find_first_of("$\r"), std::string::npos) << refreshed;
  EXPECT_NE(refreshed.find("0.4.0 - net_util.c\n"), std::string::npos) << refreshed;
  EXPECT_NE(refreshed.find(" * Stamped on 3/1/20\n"), std::string::npos) << refreshed;
  EXPECT_TRUE(Shows(page, "$ quillet -v -r src\n" + run.out + "$ cat src/net_util.c\n" + refreshed))
      << "docs/refresh.md does not show this run:\n"
      << run.out << refreshed;

  // The header added is the one a marker line gives today.
  const std::string added = dir.Read("src/calc.c");
  TempDir marked;
  WriteProject(marked, kRefreshProject);
  marked.Write("src/calc.c", std::string("// $ADD_HEADER$\n") + kRefreshProject[3].text);
  ASSERT_EQ(RunQuillet({"-f", "src/calc.c"}, marked.path()).exit_code, 0);
  EXPECT_EQ(added, marked.Read("src/calc.c"));
  EXPECT_TRUE(added.ends_with(std::string(" */\n") + kRefreshProject[3].text)) << added;

  RunResult again = RunQuillet({"-r", "src"}, dir.path());
  ASSERT_EQ(again.exit_code, 0);
  EXPECT_EQ(dir.Read("src/net_util.c"), refreshed);
  EXPECT_EQ(dir.Read("src/calc.c"), added);

  TempDir fresh;
  WriteProject(fresh, kRefreshProject);
  RunResult moved_too = RunProgram("bash", {"-e", "-c", rename}, fresh.path());
  ASSERT_EQ(moved_too.exit_code, 0) << moved_too.err;
  ASSERT_EQ(RunQuillet({"-r", "src"}, fresh.path()).exit_code, 0);
  EXPECT_EQ(fresh.Read("src/net_util.c"), refreshed);
  const std::vector<std::string> manual = ManualDisplays(ReadSource("doc/quillet.1"));
  EXPECT_TRUE(Shows(manual, "quillet -r src\n"));
  EXPECT_TRUE(Shows(manual, refreshed)) << "doc/quillet.1 does not show:\n" << refreshed;
}

// The project of the standard error example of docs/usage.md: misspelt
// items, flags and include, and no line ends named.
const ShownFile kMisspeltProject[] = {
    {"Project_desc.cfg",
     "[Description]\n"
     "Project_name = Demo Calculator\n"
     "Project_brief = \"A tiny calculator\"\n"
     "Project_version = 0.3.1\n"
     "Author = Ada Example\n"
     "License = MIT\n"
     "Language = c\n"
     "Line_end = Keep\n"
     "\n"
     "[Header]\n"
     "/* $PROJECT_NAME$ $PROJECT_VER$ - $FILENAME$ - $LICENSE$ */\n"},
    {"src/main.c",
     "// $ADD_HEADER$\n"
     "// $EXTERN_FILE$ notise.txt\n"
     "int main(void) { return 0; }\n"},
};

TEST(Docs, StandardErrorExampleIsWhatTheRunSays) {
  const std::vector<std::string> usage = FencedBlocks(ReadSource("docs/usage.md"));
  for (const ShownFile& file : kMisspeltProject) {
    EXPECT_TRUE(Shows(usage, file.text)) << "docs/usage.md does not show this file:\n" << file.text;
  }
  TempDir dir;
  WriteProject(dir, kMisspeltProject);
  RunResult run = RunQuillet({"-r", "src"}, dir.path());
  const std::string shown = "$ quillet -r src >/dev/null\n" + run.err;
  EXPECT_TRUE(Shows(usage, shown)) << "docs/usage.md does not show this run:\n" << shown;
  RunResult in_src = RunQuillet({"-r", "."}, dir.Path("src"));
  const std::string shown_in_src = "$ cd src && quillet -r . >/dev/null\n" + in_src.err;
  EXPECT_TRUE(Shows(usage, shown_in_src)) << "docs/usage.md does not show this run:\n"
                                          << shown_in_src;
}

// The words after "apt-get install -y" in `text`, up to the end of the command.
std::set<std::string> AptInstallList(const std::string& text) {
  std::set<std::string> packages;
  size_t at = text.find("apt-get install -y ");
  if (at == std::string::npos) return packages;
  std::istringstream words(text.substr(at + 19));
  for (std::string word; words >> word && word != "#";) {
    if (word != "\\") packages.insert(word);
  }
  return packages;
}

// The package list of the README's Install is part of the full list of
// docs/development.md, and that list is what .ci/run installs, with the
// benchmark's packages and bash-completion, which no check uses.
TEST(Readme, PackageListsAgreeWithTheCi) {
  auto install_block = [](const std::string& page) {
    for (const std::string& block : FencedBlocks(ReadSource(page))) {
      if (block.find("apt-get install -y") != std::string::npos) return block;
    }
    ADD_FAILURE() << page << ": no apt-get install -y";
    return std::string();
  };
  const std::string quick_start = install_block("README.md");
  const std::string development = install_block("docs/development.md");
  const std::string ci = ReadSource(".ci/run");
  const size_t from = ci.find("for pkg in ");
  const size_t to = ci.find("; do", from);
  ASSERT_NE(to, std::string::npos) << ".ci/run: no \"for pkg in ...; do\"";
  std::set<std::string> ci_list =
      AptInstallList("apt-get install -y " + ci.substr(from + 11, to - from - 11));

  std::set<std::string> quick = AptInstallList(quick_start);
  std::set<std::string> full = AptInstallList(development);
  ASSERT_FALSE(quick.empty());
  for (const std::string& package : quick) EXPECT_TRUE(full.count(package)) << package;
  std::set<std::string> beyond_ci;
  for (const std::string& package : full) {
    if (!ci_list.count(package)) beyond_ci.insert(package);
  }
  for (const std::string& package : ci_list) EXPECT_TRUE(full.count(package)) << package;
  EXPECT_EQ(beyond_ci, (std::set<std::string>{"bash-completion", "python3", "reuse", "valgrind"}));
}

// The relative links of a markdown text: the targets of "](...)" that name
// no scheme, without their "#anchor".
std::vector<std::string> RelativeLinks(const std::string& markdown) {
  std::vector<std::string> links;
  for (size_t at = 0; (at = markdown.find("](", at)) != std::string::npos;) {
    at += 2;
    const size_t end = markdown.find(')', at);
    if (end == std::string::npos) break;
    std::string target = markdown.substr(at, end - at);
    target = target.substr(0, target.find('#'));
    if (!target.empty() && target.find("://") == std::string::npos) links.push_back(target);
  }
  return links;
}

// The README stays a page that leads to the reference: every page of docs/ is
// listed in the index docs/README.md, which the README names, and every
// relative link of the README and of the pages leads to a file of the tree.
TEST(Docs, EveryPageIsListedAndEveryLinkLeadsToAFile) {
  namespace fs = std::filesystem;
  const fs::path source(QUILLET_SOURCE_DIR);
  const std::string readme = ReadSource("README.md");
  EXPECT_LT(Lines(readme).size(), 250u) << "README.md: move reference text to a page of docs/";
  const std::vector<std::string> from_readme = RelativeLinks(readme);
  EXPECT_TRUE(std::count(from_readme.begin(), from_readme.end(), "docs/README.md"))
      << "README.md does not link the index docs/README.md";

  const std::vector<std::string> indexed = RelativeLinks(ReadSource("docs/README.md"));
  std::vector<std::string> pages = {"README.md"};
  for (const fs::directory_entry& entry : fs::directory_iterator(source / "docs")) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".md") continue;
    pages.push_back("docs/" + name);
    if (name == "README.md") continue;
    EXPECT_TRUE(std::count(indexed.begin(), indexed.end(), name))
        << "docs/README.md does not list " << name;
  }
  for (const std::string& page : pages) {
    const fs::path dir = (source / page).parent_path();
    for (const std::string& link : RelativeLinks(ReadSource(page))) {
      EXPECT_TRUE(fs::exists(dir / link)) << page << ": the link " << link << " leads nowhere";
    }
  }
}

// The date of a manual page: the third word of its .TH line.
std::string ManualDate(const std::string& roff) {
  for (const std::string& line : Lines(roff)) {
    if (line.rfind(".TH ", 0) != 0) continue;
    std::istringstream words(line);
    std::string word;
    for (int i = 0; i < 4 && words >> word; ++i) {
    }
    return word;
  }
  return "";
}

// Both manual pages are revised together, so they carry one date.
TEST(Docs, ManualPagesCarryOneDate) {
  const std::string date = ManualDate(ReadSource("doc/quillet.1"));
  EXPECT_EQ(date.size(), 10u) << date;
  EXPECT_EQ(ManualDate(ReadSource("doc/quillet-diff.1")), date);
}

// The uninstall of docs/install.md removes every file that cmake --install
// puts under ~/.local, with nothing of the build directory; the example's
// script is installed with its run bit.
TEST(Docs, UninstallRemovesWhatInstallPuts) {
  namespace fs = std::filesystem;
  std::string uninstall;
  for (const std::string& line : FencedBlockAfter(ReadSource("docs/install.md"), "## Uninstall")) {
    uninstall += line + "\n";
  }
  ASSERT_NE(uninstall, "") << "docs/install.md: no fenced block under \"## Uninstall\"";
  TempDir home;
  RunResult install = RunProgram(
      "cmake", {"--install", QuilletBinaryDir(), "--prefix", home.Path(".local")}, home.path());
  ASSERT_EQ(install.exit_code, 0) << install.err;
  const fs::path script(home.Path(".local/share/doc/quillet/examples/c_project/src/build.sh"));
  EXPECT_NE(fs::status(script).permissions() & fs::perms::owner_exec, fs::perms::none);

  RunOptions options;
  options.env = {"HOME=" + home.path()};
  RunResult removed = RunProgram("bash", {"-e", "-c", uninstall}, home.path(), options);
  ASSERT_EQ(removed.exit_code, 0) << removed.err;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home.Path(".local"))) {
    EXPECT_TRUE(entry.is_directory()) << "left by the uninstall: " << entry.path();
  }
  EXPECT_FALSE(fs::exists(home.Path(".local/share/doc/quillet")));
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

// The C++ project of docs/choosing-files.md, its description as the page
// shows it, comes out as the page shows.
TEST(Docs, ChoosingFilesCppProjectComesOutAsShown) {
  const std::vector<std::string> blocks = FencedBlocks(ReadSource("docs/choosing-files.md"));
  std::string description;
  for (const std::string& block : blocks) {
    if (block.find("Extensions = *.cc;*.cpp;*.h;*.hpp") != std::string::npos) description = block;
  }
  ASSERT_FALSE(description.empty()) << "docs/choosing-files.md: no C++ description";
  TempDir dir;
  dir.Write("Project_desc.cfg", description);
  for (const char* path : {"src/orbit.cc", "src/orbit.cc.bak", "src/orbit.hpp",
                           "src/tools/main.cpp", "src/orbit.c.txt"}) {
    dir.Write(path, "// $ADD_HEADER$\nint x;\n");
  }
  RunResult run = RunQuillet({"-r", "src"}, dir.path());
  EXPECT_TRUE(Shows(blocks, "$ quillet -r src\n" + run.out))
      << "docs/choosing-files.md does not show this run:\n"
      << run.out;
  EXPECT_EQ(dir.Read("src/tools/main.cpp"), "// Orbit 2.0.0 - main.cpp\nint x;\n");
  EXPECT_EQ(dir.Read("src/orbit.cc.bak"), "// $ADD_HEADER$\nint x;\n");
}

}  // namespace
}  // namespace quillet::testing
