// Refreshing and adding headers end to end, with the built binaries: a
// recursive run over a tree with stale, fresh, missing and marked headers,
// its detail lines, a second run that touches nothing, the notice of a
// template too short, and quillet-diff's exit status before and after.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "run_binary.h"

namespace quillet::testing {
namespace {

// Runs the quillet-diff binary through the same runner as RunQuillet, so its exit code and both
// outputs can be checked the same way.
RunResult RunDiff(const std::vector<std::string>& args, const std::string& cwd) {
  return RunProgram(QUILLET_DIFF_BINARY, args, cwd);
}

// Whatever is in extra goes after Line_ends=Keep and before [Header], so keys such as Refresh and
// Add_header belong to the [Description] section.
std::string Description(const std::string& version, const std::string& header,
                        const std::string& extra = "") {
  return "[Description]\nProject_name=Demo\nProject_brief=b\nProject_version=" + version +
         "\nAuthor=Ann\nLicence=MIT|L1%L2\nLanguage=c\nLine_ends=Keep\n" + extra + "[Header]\n" +
         header;
}
const char kTemplate[] = "/* $PROJECT_NAME$ $PROJECT_VER$ - $FILE_NAME$\n * $LICENCE$\n */\n";

std::string Stamped(const std::string& version, const std::string& name) {
  return "/* Demo " + version + " - " + name + "\n * L1\nL2\n */\n";
}

// If a file keeps both its inode and its modification time, it was neither replaced by a rename
// nor rewritten in place.
struct Stamp {
  ino_t inode;
  int64_t mtime_ns;
  bool operator==(const Stamp&) const = default;
};
Stamp StampOf(const TempDir& dir, const std::string& name) {
  struct stat info {};
  EXPECT_EQ(stat(dir.Path(name).c_str(), &info), 0) << name;
  // The time is in nanoseconds, so 5 s and 7 ns gives 5000000007.
  return {info.st_ino, info.st_mtim.tv_sec * 1000000000L + info.st_mtim.tv_nsec};
}

TEST(RefreshRun, StaleHeadersRefreshedMissingOnesAddedThenNothingMore) {
  TempDir dir;
  dir.Write("stamped/1.0.cfg", Description("1.0", kTemplate));
  dir.Write("Project_desc.cfg",
            Description("2.0", kTemplate, "Refresh = stamped/1.0.cfg\nAdd_header = Yes\n"));
  const std::string shaped = "/* Demo 1.0 - by hand\n * L1\n */\nint c;\n";
  const std::map<std::string, std::string> before = {
      {"src/a_stale.c", Stamped("1.0", "a_stale.c") + "int a;\n"},
      {"src/b_fresh.c", Stamped("2.0", "b_fresh.c") + "int b;\n"},
      {"src/c_none.c", shaped},
      {"src/d_marked.c", Stamped("1.0", "d_marked.c") + "// $ADD_HEADER$\n"},
  };
  for (const auto& [name, bytes] : before) dir.Write(name, bytes);
  const Stamp fresh = StampOf(dir, "src/b_fresh.c");

  // Exit status 1 means some file would change. The up-to-date b_fresh.c is the only file missing
  // from the list.
  RunResult diff = RunDiff({"-r", "src", "--name-only"}, dir.path());
  EXPECT_EQ(diff.exit_code, 1);
  EXPECT_EQ(diff.out, "src/a_stale.c\nsrc/c_none.c\nsrc/d_marked.c\n");

  RunResult run = RunQuillet({"-v", "-r", "src"}, dir.path());
  EXPECT_EQ(run.out, BannerText() +
                         "Recursive search for C files (*.c;*.h) inside src in progress ...\n"
                         "Found : src/a_stale.c\nFound : src/b_fresh.c\nFound : src/c_none.c\n"
                         "Found : src/d_marked.c\nSearch finished, found :4 file(s)\n\n"
                         "Processing a_stale.c\n"
                         "-------> Header refreshed !\n"
                         "-------> 3 Flag(s) found !\n"
                         "-------> 1 Flag(s) found !\n"
                         "Processing b_fresh.c\n"
                         "-------> Header up to date !\n"
                         "-------> 3 Flag(s) found !\n"
                         "-------> 1 Flag(s) found !\n"
                         "Processing c_none.c\n"
                         "-------> Header added !\n"
                         "-------> 3 Flag(s) found !\n"
                         "-------> 1 Flag(s) found !\n"
                         "Processing d_marked.c\n"
                         "-------> Header Flag found !\n"
                         "-------> 3 Flag(s) found !\n"
                         "-------> 1 Flag(s) found !\n"
                         "\nJob complete !\n\n");
  EXPECT_EQ(dir.Read("src/a_stale.c"), Stamped("2.0", "a_stale.c") + "int a;\n");
  EXPECT_EQ(dir.Read("src/b_fresh.c"), before.at("src/b_fresh.c"));
  // A comment shaped like the header, never stamped, stays below the one added.
  EXPECT_EQ(dir.Read("src/c_none.c"), Stamped("2.0", "c_none.c") + shaped);
  // The marker is stamped; the old header beside it stays.
  EXPECT_EQ(dir.Read("src/d_marked.c"),
            Stamped("1.0", "d_marked.c") + Stamped("2.0", "d_marked.c"));
  EXPECT_EQ(StampOf(dir, "src/b_fresh.c"), fresh);

  // Once the marker is gone, the first header of d_marked.c is the old one.
  dir.Write("src/d_marked.c", Stamped("2.0", "d_marked.c"));
  // The stamps are taken after d_marked.c is written by hand, so they record the state the second
  // run must leave as it is.
  std::map<std::string, Stamp> stamps;
  for (const auto& entry : before) stamps[entry.first] = StampOf(dir, entry.first);
  // There is no -v here, so the test checks only that the run got to its end.
  RunResult again = RunQuillet({"-r", "src"}, dir.path());
  EXPECT_NE(again.out.find("Job complete !"), std::string::npos) << again.out;
  // Every file keeps its inode and modification time, which shows the second run wrote nothing.
  for (const auto& entry : before) EXPECT_EQ(StampOf(dir, entry.first), stamps[entry.first]);
  // Exit status 0 with empty output means the first run left nothing for the diff to change.
  diff = RunDiff({"-r", "src"}, dir.path());
  EXPECT_EQ(diff.exit_code, 0) << diff.out << diff.err;
  EXPECT_EQ(diff.out, "");
}

TEST(RefreshRun, TemplateTooShortIsToldOnceAndNothingIsSearched) {
  TempDir dir;
  // Refresh names this same description, so the stale template and the current one are the same
  // short template.
  dir.Write("Project_desc.cfg",
            Description("2.0", "// $FILE_NAME$ $DATE$\n", "Refresh = Project_desc.cfg\n"));
  // Its own text, "// " and a blank, is too little to tell from code.
  dir.Write("a.c", "// a.c 1/1/20\r\n");
  // b.c holds the same text as a.c, so the notice can be seen to appear only once for two matching
  // files.
  dir.Write("b.c", "// a.c 1/1/20\r\n");
  RunResult run = RunQuillet({"-r", "."}, dir.path());
  const std::string notice =
      "-------> Header template has too little text of its own, no header is refreshed !\n";
  // The notice comes after the search and before the first "Processing" line, and neither file
  // gets a detail line.
  EXPECT_EQ(run.out, BannerText() +
                         "Recursive search for C files (*.c;*.h) inside . in progress ...\n"
                         "Search finished, found :2 file(s)\n\n" +
                         notice + "Processing a.c\nProcessing b.c\n\nJob complete !\n\n");
  // The CR LF line end is kept as well, which shows a.c was not rewritten.
  EXPECT_EQ(dir.Read("a.c"), "// a.c 1/1/20\r\n");
  // quillet-diff gives the same notice on standard error, and its exit status 0 shows it finds no
  // change.
  RunResult diff = RunDiff({"-r", "."}, dir.path());
  EXPECT_EQ(diff.exit_code, 0);
  EXPECT_NE(diff.err.find(notice), std::string::npos) << diff.err;
}

}  // namespace
}  // namespace quillet::testing
