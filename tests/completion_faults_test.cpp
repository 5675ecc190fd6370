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
  RunInProcess(fake, tree.Args(false));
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

    RunInProcess(fake, tree.Args(row.verbose));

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

// A standard output that dies on the way: standard error says so in the
// system's words, then names the first file the run did not process, which
// is as it was, and the files after it.
TEST(CompletionFaults, DeadStandardOutputNamesTheFirstFileNotProcessed) {
  const std::string head = FaultTree().Head(false);
  const size_t processing = std::string("Processing a.c\n").size();
  struct Row {
    const char* name;
    size_t after_bytes;  // of standard output, before the write that fails
    bool a_done, b_done;
    const char* first_left;  // "" when none is named
    const char* left;        // what standard error says after it
  };
  const Row rows[] = {
      {"the banner", 0, false, false, "", "no file was processed"},
      {"a.c's Processing line", head.size() - processing, false, false, "src/a.c",
       " and the 1 file after it were not processed"},
      {"b.c's Processing line", head.size(), true, false, "src/b.c", " was not processed"},
      {"Job complete !", head.size() + processing, true, true, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FaultTree tree;
    FakePlatform fake;
    fake.AddFault({Op::kStdout, "", EPIPE, row.after_bytes});
    RunInProcess(fake, tree.Args(false));
    std::string said = "quillet: standard output: Broken pipe\n";
    if (*row.left != '\0') {
      said += std::string("quillet: ") +
              (*row.first_left != '\0' ? tree.dir.Path(row.first_left) : "") + row.left + "\n";
    }
    const std::string& err = fake.err();
    ASSERT_GE(err.size(), said.size()) << err;
    EXPECT_EQ(err.substr(err.size() - said.size()), said) << err;
    EXPECT_EQ(tree.dir.Read("src/a.c") == tree.a, !row.a_done);
    EXPECT_EQ(tree.dir.Read("src/b.c") == tree.b, !row.b_done);
    EXPECT_EQ(tree.dir.List("src"), (std::vector<std::string>{"a.c", "b.c"}));
  }
}

}  // namespace
}  // namespace quillet::testing
