// Failed file and console operations while a file is stamped: the run ends
// with the error report, the source is as it was, no temporary file is left
// and the files after it are not touched.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "fault_tree.h"
#include "run_binary.h"

namespace quillet::testing {
namespace {

TEST(CompletionFaults, RunWithoutFaultStampsBothFiles) {
  FaultTree tree;
  FakePlatform fake;
  RunInProcess(tree.Args(false));
  EXPECT_EQ(fake.out(), tree.Head(false) + tree.Tail());
  EXPECT_EQ(tree.dir.Read("src/b.c"), "b Ann\r\n");
  EXPECT_EQ(tree.dir.Read("src/a.c"), LargeStamped());
  EXPECT_EQ(tree.dir.List("src"), (std::vector<std::string>{"a.c", "b.c"}));
}

TEST(CompletionFaults, EachFailureEndsTheRunAndLeavesTheFilesAsTheyWere) {
  struct Row {
    const char* name;
    Fault fault;
    std::string message;  // "" when the report itself cannot reach the console
    bool verbose = false;
  };
  const std::vector<Row> rows = {
      {"open of the source refused", {Op::kOpenRead, "/a.c", EACCES}, "Access denied."},
      {"too many files open", {Op::kOpenRead, "/a.c", EMFILE}, "Too many open files."},
      {"create of the temporary file, disk full", {Op::kCreate, "/a.$$$", ENOSPC}, "Disk Full."},
      {"read in the middle of the source",
       {Op::kRead, "/a.c", EIO, 70000},
       "Unknown Run-Time error : 005."},
      {"write in the middle, disk full", {Op::kWrite, "/a.$$$", ENOSPC, 50000}, "Disk Full."},
      {"write in the middle, I/O error",
       {Op::kWrite, "/a.$$$", EIO, 50000},
       "Unknown Run-Time error : 005."},
      {"write in the middle, file too large",
       {Op::kWrite, "/a.$$$", EFBIG, 50000},
       "Unknown Run-Time error : 027."},
      {"close of the output", {Op::kClose, "/a.$$$", EIO}, "Unknown Run-Time error : 005."},
      {"close of the output, disk full", {Op::kClose, "/a.$$$", ENOSPC}, "Disk Full."},
      {"rename over the source", {Op::kRename, "/a.c", EACCES}, "Access denied."},
      {"rename across devices", {Op::kRename, "/a.c", EXDEV}, "Unknown Run-Time error : 018."},
      // The console fails after the "Processing" line, while the output is
      // being written: the report has no working console left to go to.
      {"console write while the file is written", {Op::kStdout, "", EIO}, "", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FaultTree tree;
    FakePlatform fake;
    Fault fault = row.fault;
    std::string before = tree.Head(row.verbose);
    if (fault.op == Op::kStdout) fault.after_bytes = before.size();
    fake.AddFault(fault);

    RunInProcess(tree.Args(row.verbose));

    const std::string& out = fake.out();
    ASSERT_GE(out.size(), before.size()) << out;
    EXPECT_EQ(out.substr(0, before.size()), before);
    std::string after = out.substr(before.size());
    if (row.message.empty()) {
      EXPECT_EQ(after, "");
    } else {
      EXPECT_TRUE(IsReport(after, row.message)) << "after the Processing line: " << after;
      // Standard error names the file, which the report does not.
      std::string message = row.message.substr(0, row.message.size() - 1);
      EXPECT_EQ(fake.err(), "quillet: " + tree.dir.Path("src/a.c") + ": " + message + "\n");
    }
    EXPECT_EQ(out.find("Job complete !"), std::string::npos);
    EXPECT_EQ(tree.dir.Read("src/a.c"), tree.a);
    EXPECT_EQ(tree.dir.Read("src/b.c"), tree.b);
    EXPECT_EQ(tree.dir.List("src"), (std::vector<std::string>{"a.c", "b.c"}));
  }
}

}  // namespace
}  // namespace quillet::testing
