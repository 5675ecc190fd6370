// End-to-end tests of "$EXTERN_FILE$": a marker line becomes the lines of the
// file it names, flags replaced, or a "-------> " line when it cannot.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "read_file.h"
#include "run_binary.h"

namespace quillet::testing {
namespace {

// Description written as d.cfg before each test: it gives the flag values the expectations rely on
// (Demo, Ada, 1.2) and the header text that a line with $ADD_HEADER$ becomes, with $FILE_NAME$
// filled from the file being completed.
const char kDescription[] =
    "[Description]\n"
    "Project_name = Demo\n"
    "Project_brief = A demo\n"
    "Project_version = 1.2\n"
    "Author = Ada\n"
    "Language = c\n"
    "[Header]\n"
    "/* $PROJECT_NAME$ header of $FILE_NAME$ */\n";

// Every run that reaches its end prints this text after the last per-file message.
std::string JobComplete() { return "\nJob complete !\n\n"; }

class ExternE2E : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Write("d.cfg", kDescription); }

  // The binary runs with dir_ as its working directory, so the relative paths given here and in
  // marker lines resolve inside the temporary directory; "-v" goes first when verbose is set.
  RunResult Stamp(const std::string& file, bool verbose = false) {
    std::vector<std::string> args = {"-c", "d.cfg", "-f", file};
    if (verbose) args.insert(args.begin(), "-v");
    return RunQuillet(args, dir_.path());
  }

  // Stdout of a run over one file that went through.
  static std::string Completed(const std::string& name, const std::string& messages) {
    // Only the bare file name follows "Processing": a run over "src/main.c" prints "Processing
    // main.c".
    return BannerText() + "Processing " + name + "\n" + messages + JobComplete();
  }

  // Looks for any entry ending in ".$$$", the suffix of the temporary that holds a file's new text
  // while it is completed (a.c gives a.$$$), so a true result means a run left its temporary
  // behind.
  bool TempLeft(const std::string& relative_dir = ".") const {
    for (const std::string& name : dir_.List(relative_dir)) {
      if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".$$$") == 0) return true;
    }
    return false;
  }

  TempDir dir_;
};

TEST_F(ExternE2E, MarkerLineBecomesIncludedLinesWithFlagsOfTheFileBeingCompleted) {
  // The relative path is taken from the working directory, not from src/.
  dir_.Write("lic.txt",
             "L1 $PROJECT_NAME$ by $AUTHOR$\nname=$FILE_NAME$ path=$FILE_NAME_EXT$\nlast");
  dir_.Write("src/lic.txt", "wrong file\n");
  dir_.Write("src/main.c", "before\n// $EXTERN_FILE$ lic.txt\nafter\n");

  RunResult r = Stamp("src/main.c");

  EXPECT_EQ(r.exit_code, 0);
  // A successful include prints nothing between "Processing" and the end text when not verbose.
  EXPECT_EQ(r.out, Completed("main.c", ""));
  EXPECT_EQ(dir_.Read("src/main.c"),
            "before\r\nL1 Demo by Ada\r\nname=main.c path=src/main.c\r\nlast\r\nafter\r\n");
  // The include is only read: its flags stay literal on disk, and its last line, which has no line
  // end, gains "\r\n" only in the copy.
  EXPECT_EQ(dir_.Read("lic.txt"),
            "L1 $PROJECT_NAME$ by $AUTHOR$\nname=$FILE_NAME$ path=$FILE_NAME_EXT$\nlast");
  EXPECT_FALSE(TempLeft("src"));
}

// One row of the parameterised table: a.c is written as "top", the marker line and "end", after
// the directories, files, fifos and links of the row exist.
struct MarkerCase {
  const char* name;
  std::string line;                                        // the marker line of a.c
  std::vector<std::pair<std::string, std::string>> files;  // written beside a.c
  std::vector<std::string> dirs;
  std::vector<std::string> fifos;
  std::vector<std::pair<std::string, std::string>> links;  // name -> target
  std::string messages;                                    // console lines after "Processing"
  std::string replacement;                                 // what stands in the marker's place
};

// Makes gtest print only the case name for a failing row, not every field.
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

// Rows show how the path is cut: it starts one character after "$EXTERN_FILE$", whatever that
// character is, and runs to the end of the line, trailing blanks, later markers and unreplaced
// flags included.
std::vector<MarkerCase> MarkerCases() {
  // Start of every "not found" message; the path follows exactly as read, then " not found !".
  const std::string nf = "-------> External File ";
  // Printed when nothing follows the skipped character, so "$EXTERN_FILE$ " and "$EXTERN_FILE$x"
  // both report it even when a file named " " or "x" exists.
  const std::string ns = "-------> External File not specified !\n";
  // Other rules shown by the rows: text before the marker is dropped; $ADD_HEADER$ anywhere on the
  // line wins; lower case is plain text; only regular files, directly or through a link, count as
  // found; an empty include removes the line; "\r", "\n" and "\r\n" each end a line, so
  // "two\rthree\n\r\nfour" yields four line ends; flags inside the include are replaced but
  // markers are not.
  return {
      {"TextBeforeMarkerDropped",
       "// $EXTERN_FILE$ lic.txt",
       {{"lic.txt", "x $PROJECT_VER$\n"}},
       {},
       {},
       {},
       "",
       "x 1.2\r\n"},
      {"MarkerAtEndOfLine", "// $EXTERN_FILE$", {}, {}, {}, {}, ns, ""},
      {"MarkerAndOneBlank", "// $EXTERN_FILE$ ", {{" ", "blank\n"}}, {}, {}, {}, ns, ""},
      {"MarkerAndOneLetter", "$EXTERN_FILE$x", {{"x", "x\n"}}, {}, {}, {}, ns, ""},
      {"FirstCharacterSkippedNotFound",
       "$EXTERN_FILE$lic.txt",
       {{"lic.txt", "lic\n"}},
       {},
       {},
       {},
       nf + "ic.txt not found !\n",
       ""},
      {"FirstCharacterSkippedFound",
       "$EXTERN_FILE$lic.txt",
       {{"lic.txt", "lic\n"}, {"ic.txt", "ic\n"}},
       {},
       {},
       {},
       "",
       "ic\r\n"},
      {"TwoBlanksMakeLeadingBlankNotFound",
       "$EXTERN_FILE$  lic.txt",
       {{"lic.txt", "lic\n"}},
       {},
       {},
       {},
       nf + " lic.txt not found !\n",
       ""},
      {"TwoBlanksMakeLeadingBlankFound",
       "$EXTERN_FILE$  lic.txt",
       {{"lic.txt", "lic\n"}, {" lic.txt", "blank lic\n"}},
       {},
       {},
       {},
       "",
       "blank lic\r\n"},
      {"TrailingBlanksKeptNotFound",
       "$EXTERN_FILE$ lic.txt  ",
       {{"lic.txt", "lic\n"}},
       {},
       {},
       {},
       nf + "lic.txt   not found !\n",
       ""},
      {"TrailingBlanksKeptFound",
       "$EXTERN_FILE$ lic.txt  ",
       {{"lic.txt", "lic\n"}, {"lic.txt  ", "trailing\n"}},
       {},
       {},
       {},
       "",
       "trailing\r\n"},
      {"FlagInPathNotReplacedNotFound",
       "$EXTERN_FILE$ $PROJECT_NAME$.txt",
       {{"Demo.txt", "demo\n"}},
       {},
       {},
       {},
       nf + "$PROJECT_NAME$.txt not found !\n",
       ""},
      {"FlagInPathNotReplacedFound",
       "$EXTERN_FILE$ $PROJECT_NAME$.txt",
       {{"Demo.txt", "demo\n"}, {"$PROJECT_NAME$.txt", "literal\n"}},
       {},
       {},
       {},
       "",
       "literal\r\n"},
      {"SecondMarkerIsPartOfPath",
       "$EXTERN_FILE$ lic.txt $EXTERN_FILE$ lic.txt",
       {{"lic.txt", "lic\n"}},
       {},
       {},
       {},
       nf + "lic.txt $EXTERN_FILE$ lic.txt not found !\n",
       ""},
      {"HeaderMarkerBeforeWins",
       "$ADD_HEADER$ $EXTERN_FILE$ lic.txt",
       {{"lic.txt", "lic\n"}},
       {},
       {},
       {},
       "",
       "/* Demo header of a.c */\r\n"},
      {"HeaderMarkerAfterWins",
       "$EXTERN_FILE$ lic.txt $ADD_HEADER$",
       {{"lic.txt", "lic\n"}},
       {},
       {},
       {},
       "",
       "/* Demo header of a.c */\r\n"},
      {"LowerCaseMarkerIsOrdinaryText",
       "// $extern_file$ lic.txt $PROJECT_NAME$",
       {{"lic.txt", "lic\n"}},
       {},
       {},
       {},
       "",
       "// $extern_file$ lic.txt Demo\r\n"},
      {"MissingFile",
       "$EXTERN_FILE$ missing.txt",
       {},
       {},
       {},
       {},
       nf + "missing.txt not found !\n",
       ""},
      {"DirectoryIsNotFound",
       "$EXTERN_FILE$ sub",
       {{"sub/x.txt", "x\n"}},
       {"sub"},
       {},
       {},
       nf + "sub not found !\n",
       ""},
      {"FifoIsNotFound", "$EXTERN_FILE$ pipe", {}, {}, {"pipe"}, {}, nf + "pipe not found !\n", ""},
      {"LinkToRegularFileIncluded",
       "$EXTERN_FILE$ link.txt",
       {{"lic.txt", "through link\n"}},
       {},
       {},
       {{"link.txt", "lic.txt"}},
       "",
       "through link\r\n"},
      {"DanglingLinkIsNotFound",
       "$EXTERN_FILE$ link.txt",
       {},
       {},
       {},
       {{"link.txt", "gone.txt"}},
       nf + "link.txt not found !\n",
       ""},
      {"EmptyIncludeLeavesNothing", "$EXTERN_FILE$ lic.txt", {{"lic.txt", ""}}, {}, {}, {}, "", ""},
      {"IncludeLineEndsFollowTextLineRules",
       "$EXTERN_FILE$ lic.txt",
       {{"lic.txt", "one\r\ntwo\rthree\n\r\nfour"}},
       {},
       {},
       {},
       "",
       "one\r\ntwo\r\nthree\r\n\r\nfour\r\n"},
      {"MarkersInsideIncludeCopiedUnchanged",
       "$EXTERN_FILE$ lic.txt",
       {{"lic.txt", "$ADD_HEADER$ of $PROJECT_NAME$\n// $EXTERN_FILE$ other.txt\n"},
        {"other.txt", "nested\n"}},
       {},
       {},
       {},
       "",
       "$ADD_HEADER$ of Demo\r\n// $EXTERN_FILE$ other.txt\r\n"},
  };
}

// Reuses the fixture's d.cfg and Stamp, with one MarkerCase as its parameter.
class ExternMarkerLine : public ExternE2E, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(ExternMarkerLine, ReplacedOrReported) {
  const MarkerCase& c = GetParam();
  for (const std::string& d : c.dirs) dir_.MakeDir(d);
  for (const auto& [name, bytes] : c.files) dir_.Write(name, bytes);
  // Opening a fifo for reading waits for a writer, so each fifo gets a feeder process; its pid is
  // kept to stop it once the run is over, whether or not it was read.
  std::vector<pid_t> feeders;
  for (const std::string& f : c.fifos) {
    ASSERT_EQ(mkfifo(dir_.Path(f).c_str(), 0644), 0);
    feeders.push_back(FeedFifo(dir_.Path(f), "read from the fifo\n"));
  }
  for (const auto& [name, target] : c.links) {
    // symlink takes the target relative to the link's directory, so "lic.txt" resolves beside the
    // link and "gone.txt", never written, leaves it dangling.
    ASSERT_EQ(symlink(target.c_str(), dir_.Path(name).c_str()), 0);
  }
  dir_.Write("a.c", "top\n" + c.line + "\nend\n");

  RunResult r = Stamp("a.c");
  for (pid_t pid : feeders) StopFeeder(pid);

  EXPECT_EQ(r.out, Completed("a.c", c.messages));
  // An empty replacement means the marker line vanishes; every surviving line ends in "\r\n"
  // whatever it had in a.c.
  EXPECT_EQ(dir_.Read("a.c"), "top\r\n" + c.replacement + "end\r\n");
  // Included and decoy files must come out byte for byte as written.
  for (const auto& [name, bytes] : c.files) EXPECT_EQ(dir_.Read(name), bytes) << name;
  EXPECT_FALSE(TempLeft());
}

// The row name becomes the test name's suffix, so names must be unique and valid gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, ExternMarkerLine, ::testing::ValuesIn(MarkerCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Each marker line is handled on its own: a failure prints its message, removes its line and does
// not stop later markers, and the same file can be included twice.
TEST_F(ExternE2E, SeveralMarkerLinesHandledInFileOrder) {
  dir_.Write("lic.txt", "inc $PROJECT_NAME$\n");
  dir_.Write("a.c",
             "1\n$EXTERN_FILE$ lic.txt\n2\n$EXTERN_FILE$\n3\n$EXTERN_FILE$ nope\n"
             "4\n$EXTERN_FILE$ lic.txt\n5\n");

  RunResult r = Stamp("a.c");

  EXPECT_EQ(r.out, Completed("a.c",
                             "-------> External File not specified !\n"
                             "-------> External File nope not found !\n"));
  EXPECT_EQ(dir_.Read("a.c"), "1\r\ninc Demo\r\n2\r\n3\r\n4\r\ninc Demo\r\n5\r\n");
}

// Verbose mode prints one count per included line that holds flags: "$PROJECT_NAME$ $AUTHOR$"
// gives 2, "plain" prints nothing, "$YEAR$" gives 1; failure messages follow in marker order as
// without -v.
TEST_F(ExternE2E, VerboseShowsCountsOfIncludedLinesAndTheSameMessages) {
  dir_.Write("lic.txt", "$PROJECT_NAME$ $AUTHOR$\nplain\n$YEAR$\n");
  dir_.Write("a.c", "$EXTERN_FILE$ lic.txt\n$EXTERN_FILE$ nope\n$EXTERN_FILE$\n");

  RunResult r = Stamp("a.c", /*verbose=*/true);

  EXPECT_EQ(r.out, Completed("a.c",
                             "-------> 2 Flag(s) found !\n"
                             "-------> 1 Flag(s) found !\n"
                             "-------> External File nope not found !\n"
                             "-------> External File not specified !\n"));
}

// The included copy shows "first Demo", so the include is read through flag replacement, yet its
// lines come from a.c as it was before this run.
TEST_F(ExternE2E, IncludingTheFileBeingCompletedReadsItsOriginalLines) {
  dir_.Write("a.c", "first $PROJECT_NAME$\n$EXTERN_FILE$ a.c\nlast\n");

  RunResult r = Stamp("a.c");

  EXPECT_EQ(r.out, Completed("a.c", ""));
  // The copy is one level deep: its own marker line is ordinary text.
  EXPECT_EQ(dir_.Read("a.c"), "first Demo\r\nfirst Demo\r\n$EXTERN_FILE$ a.c\r\nlast\r\nlast\r\n");
  EXPECT_FALSE(TempLeft());
}

TEST_F(ExternE2E, IncludingTheTemporaryFileDoesNotFeedOnItself) {
  // More than one output buffer before the marker, so that the temporary file
  // already holds text when the marker is met.
  std::string body;
  // About 228 KB of text, the size the comment above relies on to pass the output buffering.
  for (int i = 0; i < 20000; ++i) body += "line " + std::to_string(i) + "\n";
  dir_.Write("a.c", body + "$EXTERN_FILE$ a.$$$\nlast\n");

  RunResult r = Stamp("a.c");

  // It did not exist before this run, so there is nothing to include.
  EXPECT_EQ(r.out, Completed("a.c", "-------> External File a.$$$ not found !\n"));
  std::string expected;
  for (int i = 0; i < 20000; ++i) expected += "line " + std::to_string(i) + "\r\n";
  // EXPECT_TRUE with == keeps a failure from printing both 228 KB strings.
  EXPECT_TRUE(dir_.Read("a.c") == expected + "last\r\n");
  EXPECT_FALSE(TempLeft());
}

// After a run the marker line is gone from a.c, so a second run has nothing to include and
// changing lic.txt no longer matters.
TEST_F(ExternE2E, SecondRunIncludesNothingMore) {
  dir_.Write("lic.txt", "licence line\n");
  dir_.Write("a.c", "top\n$EXTERN_FILE$ lic.txt\nend\n");

  ASSERT_EQ(Stamp("a.c").out, Completed("a.c", ""));
  const std::string once = dir_.Read("a.c");
  ASSERT_EQ(once, "top\r\nlicence line\r\nend\r\n");
  dir_.Write("lic.txt", "changed licence\n");

  EXPECT_EQ(Stamp("a.c").out, Completed("a.c", ""));
  EXPECT_EQ(dir_.Read("a.c"), once);
}

// The system reads a path only up to its first NUL; each case has a file under
// the cut name, so a cut path would include it.
TEST_F(ExternE2E, PathHoldingNulNamesNoFile) {
  using namespace std::string_literals;
  dir_.Write("lic.txt", "lic $PROJECT_NAME$\n");
  // File under the name a cut at the NUL of "lic\0.txt" would give, next to lic.txt for the cut of
  // "lic.txt\0junk".
  dir_.Write("lic", "cut at dot\n");
  // Paths after "$EXTERN_FILE$ ": a NUL before, inside and after the name.
  for (const std::string& path : {"\0lic.txt"s, "lic\0.txt"s, "lic.txt\0junk"s, "lic.txt\0"s}) {
    SCOPED_TRACE(::testing::PrintToString(path));
    dir_.Write("a.c", "top\n$EXTERN_FILE$ " + path + "\nend\n");

    RunResult r = Stamp("a.c");

    // The message names the path as read, NUL included.
    EXPECT_EQ(r.out, Completed("a.c", "-------> External File " + path + " not found !\n"));
    // With nothing found the marker line is only removed.
    EXPECT_EQ(dir_.Read("a.c"), "top\r\nend\r\n");
    EXPECT_EQ(dir_.Read("lic.txt"), "lic $PROJECT_NAME$\n");
    EXPECT_EQ(dir_.Read("lic"), "cut at dot\n");
    EXPECT_FALSE(TempLeft());
  }
}

// Both the existence test and the open see the whole path, whatever file the
// part before the NUL names.
TEST(PosixPaths, PathHoldingNulIsMissingAndCannotBeOpened) {
  using namespace std::string_literals;
  // Calls PosixFileSystem directly, without the binary, so the result depends on that class alone.
  TempDir dir;
  dir.Write("lic.txt", "text\n");
  dir.MakeDir("sub");
  PosixFileSystem file_system;
  // The second path puts the NUL inside Path's argument and the last is a path made only of a NUL.
  for (const std::string& path : {dir.Path("lic.txt") + "\0junk"s, dir.Path("lic.txt\0"s),
                                  dir.Path("sub") + "\0/lic.txt"s, "\0"s}) {
    SCOPED_TRACE(::testing::PrintToString(path));
    EXPECT_EQ(file_system.Stat(path), FileKind::kMissing);
    std::unique_ptr<InputFile> file;
    // A failed open reports ENOENT and leaves the pointer null.
    EXPECT_EQ(file_system.OpenRead(path, &file), ENOENT);
    EXPECT_EQ(file, nullptr);
    std::string contents;
    EXPECT_EQ(ReadWholeFile(file_system, path, &contents), ENOENT);
  }
  // The same name without the NUL is a regular file, so the misses above come from the NUL alone.
  EXPECT_EQ(file_system.Stat(dir.Path("lic.txt")), FileKind::kRegular);
}

// In-process runs: failures that root would never meet on the real file system.
class ExternFaults : public ::testing::Test {
 protected:
  // Every path is absolute because Run passes dir_ paths without changing into dir_.
  void SetUp() override {
    dir_.Write("d.cfg", kDescription);
    dir_.Write("lic.txt", "first included $PROJECT_NAME$\nsecond included\n");
    source_ = "top\n$EXTERN_FILE$ " + dir_.Path("lic.txt") + "\nend\n";
    // source_ is kept to prove a failed run leaves a.c as it was.
    dir_.Write("a.c", source_);
  }

  void Run(FakePlatform& fake) {
    RunInProcess(fake, {"-c", dir_.Path("d.cfg"), "-f", dir_.Path("a.c")});
  }

  // The output of a run that ended with the frame's error report.
  static void ExpectReport(const std::string& out, const std::string& message) {
    const std::string head = BannerText() + "Processing a.c\n" + "exception at ";
    ASSERT_EQ(out.substr(0, head.size()), head) << out;
    std::string rest = out.substr(head.size());
    ASSERT_EQ(rest.size(), 8 + 2 + message.size() + 1) << out;
    for (size_t i = 0; i < 8; ++i) {
      EXPECT_NE(std::string("0123456789ABCDEF").find(rest[i]), std::string::npos) << out;
    }
    EXPECT_EQ(rest.substr(8), ":\n" + message + "\n");
  }

  TempDir dir_;
  std::string source_;
};

TEST_F(ExternFaults, IncludeThatCannotBeOpenedIsReportedAndCompletionGoesOn) {
  FakePlatform fake;
  // The suffix matches only the include; d.cfg and a.c open normally.
  fake.AddFault({Op::kOpenRead, "lic.txt", EACCES});

  Run(fake);

  // The failed open names the path in quotes, drops the marker line and lets completion finish.
  EXPECT_EQ(fake.out(), BannerText() + "Processing a.c\n" +
                            "-------> Error opening external file \"" + dir_.Path("lic.txt") +
                            "\" !\n" + JobComplete());
  EXPECT_EQ(dir_.Read("a.c"), "top\r\nend\r\n");
  EXPECT_FALSE(dir_.Exists("a.$$$"));
}

TEST_F(ExternFaults, ReadErrorInsideIncludeEndsTheRunAndKeepsTheSource) {
  FakePlatform fake;
  // The include fails once part of its text has been read.
  fake.AddFault({Op::kRead, "lic.txt", EACCES, 20});

  Run(fake);

  // A read failure in the include ends the whole run through the frame's report, not through a
  // "------->" message.
  ExpectReport(fake.out(), "Access denied.");
  EXPECT_EQ(dir_.Read("a.c"), source_);
  EXPECT_FALSE(dir_.Exists("a.$$$"));
}

TEST_F(ExternFaults, WriteErrorWhileCopyingIncludeEndsTheRunAndKeepsTheSource) {
  FakePlatform fake;
  // "top\r\n" fits, the included lines do not.
  fake.AddFault({Op::kWrite, "a.$$$", ENOSPC, 10});

  Run(fake);

  ExpectReport(fake.out(), "Disk Full.");
  EXPECT_EQ(dir_.Read("a.c"), source_);
  EXPECT_FALSE(dir_.Exists("a.$$$"));
  EXPECT_EQ(dir_.Read("lic.txt"), "first included $PROJECT_NAME$\nsecond included\n");
}

}  // namespace
}  // namespace quillet::testing
