// quillet-diff, with the built binaries: its diff, applied with patch, gives
// exactly what quillet writes, over generated trees in every line-end mode;
// the compared tree is not touched; standard output holds only the diff;
// the exit status is diff(1)'s.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "quillet_diff.h"
#include "run_binary.h"

namespace quillet::testing {
namespace {

RunResult RunDiff(const std::vector<std::string>& args, const std::string& cwd) {
  return RunProgram(QUILLET_DIFF_BINARY, args, cwd);
}

const char kHeaderTemplate[] =
    "[Header]\n/* $PROJECT_NAME$ $PROJECT_VER$ */\n * $LICENCE$\n * $USER_1$ $FILE_NAME$\n";

// With `refresh`, the headers stamped with old.cfg are refreshed and a file
// without one gets one.
std::string Description(const std::string& line_ends, bool refresh = false) {
  std::string text =
      "[Description]\nProject_name=Demo\nProject_brief=b\nProject_version=2.1\nAuthor=Ann $ Co\n"
      "User_1=u1\nLicence=x|MIT%second line\nLanguage=c\n";
  if (!line_ends.empty()) text += "Line_ends=" + line_ends + "\n";
  if (refresh) text += "Refresh=old.cfg\nAdd_header=Yes\n";
  return text + kHeaderTemplate;
}

// What the old headers of RandomSource were stamped with.
std::string OldDescription() {
  return std::string(
             "[Description]\nProject_name=Demo\nProject_brief=b\nProject_version=1.0\n"
             "Author=Ann\nUser_1=u0\nLicence=x|MIT%two%three\nLanguage=c\n") +
         kHeaderTemplate;
}

// A source of random lines: markers, flags, a "$" alone, NUL and high bytes,
// a line longer than the read buffer, every line end and none at the end.
std::string RandomSource(std::mt19937& rng) {
  static const std::vector<std::string> kPieces = {"int x;",
                                                   " ",
                                                   "$AUTHOR$",
                                                   "$FILE_NAME$",
                                                   "$LICENCE$",
                                                   "$",
                                                   "$$",
                                                   std::string(1, '\0'),
                                                   "\xff\xfe",
                                                   "\t",
                                                   "$PROJECT_NAME$",
                                                   "text",
                                                   "$USER_1$",
                                                   "$YEAR"};
  static const std::vector<std::string> kMarkers = {"// $ADD_HEADER$", "$EXTERN_FILE$ inc.txt",
                                                    "$EXTERN_FILE$ missing.txt",
                                                    "$EXTERN_FILE$ inc_cr.txt"};
  static const std::vector<std::string> kEnds = {"\n", "\r\n", "\r"};
  auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
  std::string text;
  size_t lines = pick(12);
  for (size_t i = 0; i < lines; ++i) {
    size_t kind = pick(11);
    if (kind == 10) {
      // A header stamped from older values, its licence over three lines.
      text += "/* Demo 1.0 */" + kEnds[pick(kEnds.size())] + " * MIT" + kEnds[pick(kEnds.size())] +
              "two" + kEnds[pick(kEnds.size())] + "three" + kEnds[pick(kEnds.size())] +
              " * u0 old.c";
    } else if (kind == 0) {
      text += kMarkers[pick(kMarkers.size())];
    } else if (kind == 1) {
      text += std::string(70000 + pick(100), 'L');
    } else if (kind < 5) {
      text += "plain line " + std::to_string(i);
    } else {
      for (size_t p = pick(5); p > 0; --p) text += kPieces[pick(kPieces.size())];
    }
    if (i + 1 < lines || pick(3) != 0) text += kEnds[pick(kEnds.size())];
  }
  return text;
}

struct Tree {
  std::map<std::string, std::string> files;  // below src/
  bool refresh = false;
  void WriteTo(const TempDir& dir, const std::string& line_ends) const {
    dir.Write("Project_desc.cfg", Description(line_ends, refresh));
    dir.Write("old.cfg", OldDescription());
    dir.Write("inc.txt", "included $PROJECT_NAME$\r\nsecond\n");
    dir.Write("inc_cr.txt", "cr one\rcr two $AUTHOR$");
    for (const auto& [name, bytes] : files) dir.Write("src/" + name, bytes);
  }
};

Tree RandomTree(unsigned seed) {
  std::mt19937 rng(seed);
  Tree tree;
  for (int i = 0; i < 5; ++i) {
    // Appended, not "f" + text: GCC 12 takes that for an overlapping copy
    // (a false -Wrestrict) in a Release build.
    std::string name = "f";
    name += std::to_string(i);
    name += ".c";
    tree.files[name] = RandomSource(rng);
  }
  tree.files["empty.c"] = "";
  return tree;
}

struct Stamp {
  ino_t inode;
  int64_t mtime_ns;
  int64_t ctime_ns;
  bool operator==(const Stamp&) const = default;
};

std::map<std::string, Stamp> Stamps(const TempDir& dir, const Tree& tree) {
  std::map<std::string, Stamp> stamps;
  for (const auto& entry : tree.files) {
    struct stat info {};
    EXPECT_EQ(stat(dir.Path("src/" + entry.first).c_str(), &info), 0);
    stamps[entry.first] = {info.st_ino, info.st_mtim.tv_sec * 1000000000L + info.st_mtim.tv_nsec,
                           info.st_ctim.tv_sec * 1000000000L + info.st_ctim.tv_nsec};
  }
  return stamps;
}

bool HavePatch() { return std::system("patch --version >/dev/null 2>&1") == 0; }

// The property: patch -p1 with the diff gives quillet's bytes, and the
// compared tree is untouched until then; also where stamped headers are
// refreshed. A file with an include that cannot be read gives no diff and
// exit status 2: quillet would drop its marker line.
TEST(QuilletDiff, AppliedDiffGivesExactlyWhatQuilletWrites) {
  if (!HavePatch()) GTEST_SKIP() << "patch is not installed (Debian: patch)";
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  size_t refreshed = 0;  // the property holds where headers were refreshed, too
  for (const std::string mode : {"", "LF", "Keep"}) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE(::testing::Message() << "Line_ends=" << mode << ", seed " << seed);
      Tree tree = RandomTree(seed);
      tree.refresh = seed % 2 == 0;
      TempDir compared, stamped;
      tree.WriteTo(compared, mode);
      tree.WriteTo(stamped, mode);
      auto before = Stamps(compared, tree);
      RunResult diff = RunDiff({"-r", "src"}, compared.path());
      EXPECT_EQ(Stamps(compared, tree), before);
      RunResult run = RunQuillet({"-r", "src"}, stamped.path());
      ASSERT_NE(run.out.find("Job complete !"), std::string::npos) << run.out;
      bool any_change = false;
      bool any_failure = false;
      std::map<std::string, std::string> expected;
      for (const auto& [name, bytes] : tree.files) {
        bool fails = bytes.find("$EXTERN_FILE$ missing.txt") != std::string::npos;
        any_failure |= fails;
        expected[name] = fails ? bytes : stamped.Read("src/" + name);
        any_change |= expected[name] != bytes;
        refreshed += count(stamped.Read("src/" + name), "Demo 1.0") < count(bytes, "Demo 1.0");
      }
      EXPECT_EQ(diff.exit_code, any_failure ? 2 : any_change ? 1 : 0) << diff.err;
      EXPECT_EQ(diff.out.empty(), !any_change);
      compared.Write("change.diff", diff.out);
      RunResult patched = RunProgram("patch", {"-p1", "-s", "-i", "change.diff"}, compared.path());
      EXPECT_EQ(patched.exit_code, 0) << patched.out << patched.err;
      for (const auto& entry : tree.files) {
        EXPECT_TRUE(compared.Read("src/" + entry.first) == expected[entry.first]) << entry.first;
      }
    }
  }
  EXPECT_GE(refreshed, 3u);
}

// Exact diffs where the format matters: no final line end, CR LF lines, a
// removed marker line, and context cut at the file's start and end.
// A diff larger than what is held in memory goes through an unnamed file:
// it still comes out whole and in order, between the diffs of its
// neighbours.
TEST(QuilletDiff, DiffLargerThanMemoryHoldsComesOutWholeAndInOrder) {
  if (!HavePatch()) GTEST_SKIP() << "patch is not installed (Debian: patch)";
  std::string big;
  for (int i = 0; big.size() < 6 * 1024 * 1024; ++i) big += "int line" + std::to_string(i) + ";\n";
  TempDir compared, stamped;
  for (const TempDir* dir : {&compared, &stamped}) {
    dir->Write("Project_desc.cfg", Description(""));
    dir->Write("src/a.c", "// $ADD_HEADER$\n");
    dir->Write("src/b.c", big);
    dir->Write("src/c.c", "int c; // $PROJECT_NAME$\n");
  }
  RunResult diff = RunDiff({"-r", "src"}, compared.path());
  EXPECT_EQ(diff.exit_code, 1) << diff.err;
  EXPECT_LT(diff.out.find("+++ b/src/a.c"), diff.out.find("+++ b/src/b.c"));
  EXPECT_LT(diff.out.find("+++ b/src/b.c"), diff.out.find("+++ b/src/c.c"));
  ASSERT_NE(RunQuillet({"-r", "src"}, stamped.path()).out.find("Job complete !"),
            std::string::npos);
  compared.Write("change.diff", diff.out);
  RunResult patched = RunProgram("patch", {"-p1", "-s", "-i", "change.diff"}, compared.path());
  EXPECT_EQ(patched.exit_code, 0) << patched.out << patched.err;
  for (const char* name : {"src/a.c", "src/b.c", "src/c.c"}) {
    EXPECT_TRUE(compared.Read(name) == stamped.Read(name)) << name;
  }
}

TEST(QuilletDiff, ExactDiffs) {
  struct Case {
    const char* name;
    std::string mode;
    std::string source;
    std::string diff;
    int exit_code = -1;  // -1: 1 with a diff, else 0
  };
  const std::vector<Case> cases = {
      {"no final line end, Keep", "Keep", "one\ntwo $PROJECT_NAME$",
       "--- a/src/a.c\n+++ b/src/a.c\n@@ -1,2 +1,2 @@\n one\n-two $PROJECT_NAME$\n"
       "\\ No newline at end of file\n+two Demo\n\\ No newline at end of file\n"},
      {"CR LF lines, Keep", "Keep", "a\r\nb $USER_1$\r\nc\r\n",
       "--- a/src/a.c\n+++ b/src/a.c\n@@ -1,3 +1,3 @@\n a\r\n-b $USER_1$\r\n+b u1\r\n c\r\n"},
      {"LF lines made CR LF", "", "a\nb\n",
       "--- a/src/a.c\n+++ b/src/a.c\n@@ -1,2 +1,2 @@\n-a\n-b\n+a\r\n+b\r\n"},
      {"missing include: no diff, trouble", "Keep",
       "1\n2\n3\n4\n$EXTERN_FILE$ missing.txt\n5\n6\n7\n8\n", "", 2},
      {"two changes far apart: two hunks", "Keep", "$USER_1$\n1\n2\n3\n4\n5\n6\n7\n$USER_1$\n",
       "--- a/src/a.c\n+++ b/src/a.c\n@@ -1,4 +1,4 @@\n-$USER_1$\n+u1\n 1\n 2\n 3\n"
       "@@ -6,4 +6,4 @@\n 5\n 6\n 7\n-$USER_1$\n+u1\n"},
      {"unchanged", "Keep", "int a;\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("Project_desc.cfg", Description(c.mode));
    dir.Write("src/a.c", c.source);
    RunResult r = RunDiff({"-f", "src/a.c"}, dir.path());
    EXPECT_EQ(r.out, c.diff);
    EXPECT_EQ(r.exit_code, c.exit_code >= 0 ? c.exit_code : c.diff.empty() ? 0 : 1);
    EXPECT_EQ(dir.Read("src/a.c"), c.source);
  }
}

// Standard output is the diff alone; standard error carries what quillet
// would print of trouble, and with -v all of it; --name-only lists the files
// that would change. A file with an include that cannot be read is trouble
// (status 2), listed by neither.
TEST(QuilletDiff, OutputStreamsAndNameOnly) {
  TempDir dir;
  dir.Write("Project_desc.cfg", Description("Keep"));
  dir.Write("src/a.c", "x $USER_1$\n$EXTERN_FILE$ missing.txt\n");
  dir.Write("src/b.c", "unchanged\n");
  dir.Write("src/c.c", "$USER_1$\n");
  const std::string include_failed =
      "-------> External File missing.txt not found !\n"
      "quillet-diff: src/a.c: include missing.txt not found; its marker line was dropped\n";
  RunResult names = RunDiff({"-r", "src", "--name-only"}, dir.path());
  EXPECT_EQ(names.out, "src/c.c\n");
  EXPECT_EQ(names.exit_code, 2);
  EXPECT_EQ(names.err, include_failed);
  RunResult full = RunDiff({"-r", "src"}, dir.path());
  EXPECT_EQ(full.err, names.err);
  EXPECT_EQ(full.out.rfind("--- a/src/c.c\n", 0), 0u) << full.out;
  RunResult verbose = RunDiff({"-r", "src", "--name-only", "--verbose"}, dir.path());
  EXPECT_EQ(verbose.out, names.out);
  EXPECT_EQ(verbose.err,
            "\nquillet-diff Version 1.5.00 - 2020/03/01\n"
            "Quillet stamps your source files with your project's header.\n"
            "Recursive search for C files (*.c;*.h) inside src in progress ...\n"
            "Found : src/a.c\nFound : src/b.c\nFound : src/c.c\n"
            "Search finished, found :3 file(s)\n\n"
            "Processing a.c\n-------> 1 Flag(s) found !\n" +
                include_failed +
                "Processing b.c\nProcessing c.c\n-------> 1 Flag(s) found !\n\nJob complete !\n\n");
}

TEST(QuilletDiff, ExitStatusTwoOnTrouble) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool description;
    std::string in_err;  // a part of what standard error says
  };
  const std::vector<Case> cases = {
      {"unknown option", {"-x"}, true, "ERROR in options : Invalid option at position 1: \"x\""},
      {"no description", {"-f", "a.c"}, false, "ERROR loading Project Description"},
      {"no such file", {"-f", "none.c"}, true, "ERROR with file none.c , file not found!"},
      {"no such directory", {"-r", "none"}, true, "ERROR with directory none"},
      {"-f with -r", {"-f", "a.c", "-r", "."}, true, "can't be used together"},
      {"nothing to compare", {}, true, "Usage: quillet-diff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.description) dir.Write("Project_desc.cfg", Description("Keep"));
    dir.Write("a.c", "$USER_1$\n");
    RunResult r = RunDiff(c.args, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
  }
}

// A standard output that fails is trouble, told once, with the system's
// words; small diffs fail at the end, large ones on the way.
TEST(QuilletDiff, FailingStandardOutputIsTrouble) {
  for (size_t lines : {size_t{1}, size_t{20000}}) {
    SCOPED_TRACE(lines);
    TempDir dir;
    dir.Write("Project_desc.cfg", Description(""));
    std::string source;
    for (size_t i = 0; i < lines; ++i) source += std::to_string(i) + "\n";
    dir.Write("a.c", source);
    RunOptions full;
    full.stdout_path = "/dev/full";
    RunResult r = RunProgram(QUILLET_DIFF_BINARY, {"-f", "a.c"}, dir.path(), full);
    EXPECT_EQ(r.exit_code, 2);
    const std::string said = "quillet-diff: standard output: No space left on device\n";
    ASSERT_NE(r.err.find(said), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(said), r.err.rfind(said));
    EXPECT_EQ(dir.Read("a.c"), source);
  }
}

TEST(QuilletDiff, VersionAndHelpGoToStandardOutput) {
  TempDir dir;
  RunResult version = RunDiff({"--version"}, dir.path());
  EXPECT_EQ(version.out, "quillet-diff 1.5.00\n");
  EXPECT_EQ(version.exit_code, 0);
  RunResult help = RunDiff({"-h"}, dir.path());
  EXPECT_EQ(help.out.rfind("Usage: quillet-diff (options)\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find(" --name-only "), std::string::npos);
  EXPECT_EQ(help.exit_code, 0);
}

// Nothing is created or changed: a read-only mount is compared as well.
TEST(QuilletDiff, WorksOnAReadOnlyMount) {
  TempDir dir;
  dir.Write("Project_desc.cfg", Description("Keep"));
  dir.Write("src/a.c", "$USER_1$\n");
  std::string src = dir.Path("src");
  if (std::system(("mount --bind " + src + " " + src + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "bind mounts are not allowed here (needs root)";
  }
  bool read_only = std::system(("mount -o remount,bind,ro " + src + " 2>/dev/null").c_str()) == 0;
  RunResult r = RunDiff({"-r", "src"}, dir.path());
  int unmounted = std::system(("umount " + src).c_str());
  EXPECT_EQ(unmounted, 0);
  ASSERT_TRUE(read_only);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.out, "--- a/src/a.c\n+++ b/src/a.c\n@@ -1 +1 @@\n-$USER_1$\n+u1\n");
}

}  // namespace
}  // namespace quillet::testing

namespace quillet::testing {
namespace {

// A file that cannot be read is trouble: exit status 2, and standard error
// names the file.
// The diffs of the files before it are still written.
TEST(QuilletDiffInProcess, UnreadableFileIsTroubleAndNamed) {
  TempDir dir;
  dir.Write("Project_desc.cfg", Description("Keep"));
  dir.Write("src/a.c", "$USER_1$\n");
  dir.Write("src/b.c", "$USER_1$\n");
  FakePlatform fake;
  fake.AddFault({Op::kOpenRead, "/b.c", EACCES});
  TDiffApplication app({"-c", dir.Path("Project_desc.cfg"), "-r", dir.Path("src")},
                       "/usr/bin/quillet-diff", fake, fake, fake, ConsoleLines::Stream::kStdout);
  app.Run();
  EXPECT_EQ(app.ExitStatus(), 2);
  EXPECT_EQ(fake.err(), "quillet-diff: " + dir.Path("src/b.c") + ": Access denied\n");
  const std::string a = dir.Path("src/a.c");
  EXPECT_NE(fake.out().find("--- a/" + a + "\n+++ b/" + a + "\n@@ -1 +1 @@\n-$USER_1$\n+u1\n"),
            std::string::npos)
      << fake.out();
  EXPECT_NE(fake.out().find("exception at 00403010:\nAccess denied.\n"), std::string::npos);
}

}  // namespace
}  // namespace quillet::testing
