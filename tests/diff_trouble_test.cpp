// quillet-diff's exit status is true: whatever keeps a file from being
// compared exactly gives exit status 2, a line on standard error naming the
// path, and no part of that file's diff; the other files' diffs still go out.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "quillet_diff.h"
#include "run_binary.h"

namespace quillet::testing {
namespace {

// Line_ends=Keep leaves line ends alone, so a.c's diff is only its $USER_1$ flag turning into u1,
// the hunk that ADiff expects.
const char kDescription[] =
    "[Description]\nProject_name=Demo\nProject_brief=b\nProject_version=2.1\nAuthor=Ann\n"
    "User_1=u1\nLicence=MIT\nLanguage=c\nLine_ends=Keep\n[Header]\n/* $PROJECT_NAME$ */\n";

// Each row gets a fresh tree: a.c holds one flag, and b.c holds a flag and an include marker that
// names inc.txt by its full path.
struct DiffTree {
  DiffTree() {
    dir.Write("Project_desc.cfg", kDescription);
    dir.Write("inc.txt", "inc ONE\n");
    dir.Write("src/a.c", "$USER_1$\n");
    // Because the marker holds a full path, the expected messages write it as DIR/inc.txt, and the
    // test loop puts the tree's path in its place.
    dir.Write("src/b.c", "x $USER_1$\n$EXTERN_FILE$ " + dir.Path("inc.txt") + "\ny\n");
  }
  // The hunk a.c gives in every row; its paths are absolute because the run is given absolute
  // paths.
  std::string ADiff() const {
    const std::string a = dir.Path("src/a.c");
    return "--- a/" + a + "\n+++ b/" + a + "\n@@ -1 +1 @@\n-$USER_1$\n+u1\n";
  }
  TempDir dir;
};

TEST(QuilletDiffTrouble, ExitStatusTwoNamesThePathAndGivesNoPartOfTheFile) {
  struct Row {
    const char* name;
    // Runs after the tree is written and before the run, to add faults or hooks to the fake or to
    // change files.
    std::function<void(DiffTree&, FakePlatform&)> set_up;
    // Empty means standard error must stay empty.
    std::string said;  // after "quillet-diff: " and the tree's path
    int status;
    // Checked by whether the output holds a line ending in "/src/b.c", which is b.c's diff header.
    bool b_compared = false;  // b.c gives its diff
  };
  const std::vector<Row> rows = {
      {"nothing wrong", [](DiffTree&, FakePlatform&) {}, "", 1, true},
      {"a directory that cannot be listed",
       [](DiffTree& t, FakePlatform& f) {
         t.dir.Write("src/inc/c.c", "$USER_1$\n");
         // Listing src/inc fails, yet b.c and a.c are still compared; the run ends with status 2.
         f.AddFault({Op::kListDir, "/inc/", EACCES});
       },
       "/src/inc/: cannot be listed: Permission denied\n", 2, true},
      {"an include that cannot be opened in the first pass",
       [](DiffTree&, FakePlatform& f) {
         f.AddFault({Op::kOpenRead, "inc.txt", EACCES});
       },
       "/src/b.c: include DIR/inc.txt: Permission denied; its marker line was dropped\n", 2},
      {"an include that cannot be opened in the second pass",
       [](DiffTree&, FakePlatform& f) {
         // Per the row's name, only the second pass fails, so the first pass reports nothing and
         // standard error holds the comparison's own line alone.
         f.AddFault({Op::kOpenRead, "inc.txt", EACCES, 0, -1, 1});
       },
       // The second pass is silent: the comparison's own line alone.
       "/src/b.c: include DIR/inc.txt: cannot be opened\n", 2},
      {"an include changed between the passes, same length",
       [](DiffTree& t, FakePlatform& f) {
         // Before the second open, inc.txt is rewritten with "inc TWO\n", 8 bytes like "inc
         // ONE\n", so the change can only be seen in the contents, not the length.
         f.BeforeCall(Op::kOpenRead, "inc.txt", 2, [&t] { t.dir.Write("inc.txt", "inc TWO\n"); });
       },
       "/src/b.c: include DIR/inc.txt: changed while it was compared\n", 2},
      {"a source shortened between the passes",
       [](DiffTree& t, FakePlatform& f) {
         // Before the second pass reads it.
         f.BeforeCall(Op::kReadAt, "/b.c", 1,
                      [&t] { EXPECT_EQ(truncate(t.dir.Path("src/b.c").c_str(), 4), 0); });
       },
       "/src/b.c: changed while it was compared\n", 2},
      {"an include not found", [](DiffTree& t, FakePlatform&) { t.dir.Remove("inc.txt"); },
       "/src/b.c: include DIR/inc.txt not found; its marker line was dropped\n", 2},
      {"an include not named",
       [](DiffTree& t, FakePlatform&) { t.dir.Write("src/b.c", "x $USER_1$\n$EXTERN_FILE$\n"); },
       "/src/b.c: an include marker names no file; its line was dropped\n", 2},
      {"a listed file no longer a regular file",
       [](DiffTree& t, FakePlatform& f) {
         // While a.c is read, b.c is replaced by a FIFO, after the listing and before b.c is
         // compared.
         f.WhileRead("/a.c", [&t] {
           t.dir.Remove("src/b.c");
           mkfifo(t.dir.Path("src/b.c").c_str(), 0644);
         });
       },
       "/src/b.c: no longer a regular file, left as it is\n", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DiffTree tree;
    FakePlatform fake;
    row.set_up(tree, fake);
    // quillet's own lines on standard output, apart from the errors.
    TDiffApplication app({"-c", tree.dir.Path("Project_desc.cfg"), "-r", tree.dir.Path("src")},
                         "/usr/bin/quillet-diff", fake, fake, fake, ConsoleLines::Stream::kStdout);
    app.Run();
    EXPECT_EQ(app.ExitStatus(), row.status);
    std::string said = row.said;
    for (size_t at; (at = said.find("DIR")) != std::string::npos;) {
      said.replace(at, 3, tree.dir.path());
    }
    // Every message begins with the tree's path, since all paths given to the run are absolute.
    EXPECT_EQ(fake.err(), said.empty() ? "" : "quillet-diff: " + tree.dir.path() + said);
    EXPECT_EQ(fake.out().find("/src/b.c\n") != std::string::npos, row.b_compared) << fake.out();
    // a.c's diff is expected in every row: trouble with b.c or src/inc does not keep a.c's diff
    // from going out.
    EXPECT_NE(fake.out().find(tree.ADiff()), std::string::npos) << fake.out();
  }
}

}  // namespace
}  // namespace quillet::testing
