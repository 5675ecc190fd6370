// Replacing a file, step by step, through the fake platform: every failure of
// a step leaves the source byte for byte and nothing beside it; attributes
// that cannot be copied and another program's edit leave the source alone
// and let the run go on; a file that would not change is not touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "fault_tree.h"
#include "run_binary.h"

namespace quillet::testing {
namespace {

using Tree = FaultTree;
const char* const kDescription = kFaultDescription;
const char* const kAttribute = kFaultAttribute;

// True when the signals that end the process are still held back.
bool SignalsHeld() {
  sigset_t now;
  sigprocmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, SIGTERM) == 1 || sigismember(&now, SIGINT) == 1;
}

std::string Refused(const std::string& cause) {
  return "has access rules or attributes that can't be copied (" + cause + "), left unchanged !";
}
const char kChanged[] = "was changed by another program, left as it is !";

TEST(RewriteSteps, FailedStepEndsTheRunAndLeavesNothingBeside) {
  struct Row {
    const char* name;
    std::vector<Fault> faults;
    std::string message;
  };
  // EOPNOTSUPP for unnamed files: the file is named from its creation on.
  const Fault named = {Op::kCreateUnnamed, "/a.$$$", EOPNOTSUPP};
  const std::vector<Row> rows = {
      {"unnamed file refused", {{Op::kCreateUnnamed, "/a.$$$", EACCES}}, "Access denied."},
      {"link of the complete file", {{Op::kLink, "/a.$$$", EIO}}, "Unknown Run-Time error : 005."},
      {"link, disk full", {{Op::kLink, "/a.$$$", ENOSPC}}, "Disk Full."},
      {"look at the source before the rename",
       {{Op::kCheck, "/a.c", EIO}},
       "Unknown Run-Time error : 005."},
      {"rename over the source, no access", {{Op::kRename, "/a.c", EACCES}}, "Access denied."},
      {"named file: create, disk full", {named, {Op::kCreate, "/a.$$$", ENOSPC}}, "Disk Full."},
      {"named file: write", {named, {Op::kWrite, "/a.$$$", ENOSPC, 70000}}, "Disk Full."},
      {"named file: flush", {named, {Op::kClose, "/a.$$$", EIO}}, "Unknown Run-Time error : 005."},
      {"named file: rename", {named, {Op::kRename, "/a.c", EACCES}}, "Access denied."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Tree tree;
    FakePlatform fake;
    for (const Fault& f : row.faults) fake.AddFault(f);
    RunInProcess(fake, tree.Args());
    std::string head = tree.Head();
    ASSERT_EQ(fake.out().substr(0, head.size()), head);
    EXPECT_TRUE(IsReport(fake.out().substr(head.size()), row.message)) << fake.out();
    tree.ExpectAUntouched();
    EXPECT_EQ(tree.dir.Read("src/b.c"), tree.b);
    EXPECT_FALSE(SignalsHeld());
  }
}

TEST(RewriteSteps, AttributesThatCannotBeCopiedLeaveTheSourceAndTheRunGoesOn) {
  struct Row {
    const char* name;
    Fault fault;
    bool needs_attribute;
    std::string cause;  // as the detail line names it
  };
  const std::string attribute = std::string("its attribute ") + kAttribute;
  const std::vector<Row> rows = {
      {"list of the source's attributes", {Op::kXattrList, "/a.c", EIO}, false, "its attributes"},
      {"list of the new file's attributes",
       {Op::kXattrList, "/a.$$$", EIO},
       false,
       "its attributes"},
      {"read of a source attribute", {Op::kXattrGet, "/a.c", EACCES}, true, attribute},
      {"set on the new file", {Op::kXattrSet, "/a.$$$", EPERM}, true, attribute},
      {"set, not supported", {Op::kXattrSet, "/a.$$$", EOPNOTSUPP}, true, attribute},
      {"mode of the new file", {Op::kSetAccess, "/a.$$$", EPERM}, false, "its mode"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Tree tree;
    if (row.needs_attribute && !tree.has_attribute) {
      GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
    }
    FakePlatform fake;
    fake.AddFault(row.fault);
    RunInProcess(fake, tree.Args());
    EXPECT_EQ(fake.out(), tree.Head() + tree.Detail(Refused(row.cause)) + tree.Tail());
    tree.ExpectAUntouched();
    EXPECT_EQ(tree.dir.Read("src/b.c"), "b Ann\r\n");
  }
}

TEST(RewriteSteps, AttributesAreCopiedOntoTheNewFile) {
  Tree tree;
  if (!tree.has_attribute)
    GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
  FakePlatform fake;
  RunInProcess(fake, tree.Args());
  EXPECT_EQ(fake.out(), tree.Head() + tree.Tail());
  EXPECT_EQ(tree.dir.Read("src/a.c"), LargeStamped());
  EXPECT_EQ(AttributeOf(tree.dir.Path("src/a.c")), "kept");
}

// Another program's edit while the file is read is never overwritten.
TEST(RewriteSteps, SourceChangedMeanwhileIsLeftAsTheOtherProgramLeftIt) {
  struct Row {
    const char* name;
    std::function<void(const Tree&)> edit;
    std::string after;  // what a.c holds then; "-" for no file
  };
  const std::vector<Row> rows = {
      {"rewritten in place", [](const Tree& t) { t.dir.Write("src/a.c", "their text\n"); },
       "their text\n"},
      {"appended to", [](const Tree& t) { t.dir.Write("src/a.c", t.a + "more\n"); },
       LargeSource() + "more\n"},
      {"replaced by a new file",
       [](const Tree& t) {
         t.dir.Write("other", "new file\n");
         std::rename(t.dir.Path("other").c_str(), t.dir.Path("src/a.c").c_str());
       },
       "new file\n"},
      {"removed", [](const Tree& t) { std::remove(t.dir.Path("src/a.c").c_str()); }, "-"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Tree tree;
    FakePlatform fake;
    fake.WhileRead("/a.c", [&] { row.edit(tree); });
    RunInProcess(fake, tree.Args());
    EXPECT_EQ(fake.out(), tree.Head() + tree.Detail(kChanged) + tree.Tail());
    if (row.after == "-") {
      EXPECT_EQ(tree.dir.List("src"), std::vector<std::string>{"b.c"});
    } else {
      EXPECT_EQ(tree.dir.Read("src/a.c"), row.after);
      EXPECT_EQ(tree.dir.List("src"), (std::vector<std::string>{"a.c", "b.c"}));
    }
    EXPECT_EQ(tree.dir.Read("src/b.c"), "b Ann\r\n");
  }
}

// A source shortened while the new text still matched its start: the new
// text can no longer be completed from it, and the source is left alone.
TEST(RewriteSteps, SourceShortenedWhileItsTextMatchedIsLeftAlone) {
  Tree tree;
  tree.dir.Write("src/a.c", LargeStamped() + "$AUTHOR$\n");
  FakePlatform fake;
  fake.WhileRead("/a.c", [&] { tree.dir.Write("src/a.c", "x\n"); });
  RunInProcess(fake, tree.Args());
  EXPECT_EQ(fake.out(), tree.Head() + tree.Detail(kChanged) + tree.Tail());
  EXPECT_EQ(tree.dir.Read("src/a.c"), "x\n");
  EXPECT_EQ(tree.dir.List("src"), (std::vector<std::string>{"a.c", "b.c"}));
  EXPECT_EQ(tree.dir.Read("src/b.c"), "b Ann\r\n");
}

// An immutable or append-only file or directory, or a read-only mount: the
// system refuses the step, and the file is left as a read-only one is.
TEST(RewriteSteps, StepTheSystemRefusesLeavesTheFileAsReadOnlyAndTheRunGoesOn) {
  struct Row {
    const char* name;
    std::vector<Fault> faults;
  };
  const Fault named = {Op::kCreateUnnamed, "/a.$$$", EOPNOTSUPP};
  const std::vector<Row> rows = {
      {"read-only mount at the new file", {{Op::kCreate, "/a.$$$", EROFS}}},
      {"immutable directory at the new file", {{Op::kCreate, "/a.$$$", EPERM}}},
      {"immutable directory at the link", {{Op::kLink, "/a.$$$", EPERM}}},
      {"immutable file at the rename", {{Op::kRename, "/a.c", EPERM}}},
      {"read-only mount at the rename", {{Op::kRename, "/a.c", EROFS}}},
      {"named file: read-only mount", {named, {Op::kCreate, "/a.$$$", EROFS}}},
      {"named file: immutable file", {named, {Op::kRename, "/a.c", EPERM}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Tree tree;
    FakePlatform fake;
    for (const Fault& f : row.faults) fake.AddFault(f);
    RunInProcess(fake, tree.Args());
    EXPECT_EQ(fake.out(),
              tree.Head() + tree.Detail("is read-only, left unchanged !") + tree.Tail());
    tree.ExpectAUntouched();
    EXPECT_EQ(tree.dir.Read("src/b.c"), "b Ann\r\n");
  }
}

// A signal that interrupts a call before it did anything costs a retry, and
// nothing else: every call of the platform is tried again.
TEST(RewriteSteps, InterruptedCallsAreRetried) {
  const std::vector<Fault> faults = {
      {Op::kStdout, "", EINTR},          {Op::kListDir, "/src/", EINTR},
      {Op::kOpenRead, "/a.c", EINTR},    {Op::kOpenRead, "Project_desc.cfg", EINTR},
      {Op::kRead, "/a.c", EINTR, 70000}, {Op::kCreate, "/a.$$$", EINTR},
      {Op::kWrite, "/a.$$$", EINTR},     {Op::kClose, "/a.$$$", EINTR},
      {Op::kXattrList, "/a.c", EINTR},   {Op::kXattrList, "/a.$$$", EINTR},
      {Op::kXattrSet, "/a.$$$", EINTR},  {Op::kSetAccess, "/a.$$$", EINTR},
      {Op::kLink, "/a.$$$", EINTR},      {Op::kCheck, "/a.c", EINTR},
      {Op::kRename, "/a.c", EINTR},
  };
  for (Fault fault : faults) {
    SCOPED_TRACE(static_cast<int>(fault.op));
    fault.times = 1;
    Tree tree;
    FakePlatform fake;
    fake.AddFault(fault);
    RunInProcess(fake, tree.Args());
    EXPECT_EQ(fake.out(), tree.Head() + tree.Tail());
    EXPECT_EQ(fake.Fired(), std::vector<int>{1});
    EXPECT_EQ(tree.dir.Read("src/a.c"), LargeStamped());
    EXPECT_EQ(tree.dir.List("src"), (std::vector<std::string>{"a.c", "b.c"}));
  }
}

// The read-only line is for a file whose text would change, after what the
// reading said of it.
TEST(RewriteSteps, ReadOnlyLineOnlyWhenTheTextWouldChange) {
  TempDir dir;
  dir.Write("Project_desc.cfg", kDescription);
  dir.Write("src/a.c", "$EXTERN_FILE$ none.txt\nint a; // $AUTHOR$\n");
  dir.Write("src/b.c", "int b;\r\n");
  chmod(dir.Path("src/a.c").c_str(), 0444);
  chmod(dir.Path("src/b.c").c_str(), 0444);
  FakePlatform fake;
  RunInProcess(fake, {"-c", dir.Path("Project_desc.cfg"), "-r", dir.Path("src")});
  EXPECT_EQ(fake.out(),
            BannerText() + "Recursive search for C files (*.c;*.h) inside " + dir.Path("src") +
                " in progress ...\nSearch finished, found :2 file(s)\n\n"
                "Processing a.c\n-------> External File none.txt not found !\n"
                "-------> File " +
                dir.Path("src/a.c") +
                " is read-only, left unchanged !\nProcessing b.c\n\nJob complete !\n\n");
  EXPECT_EQ(dir.Read("src/a.c"), "$EXTERN_FILE$ none.txt\nint a; // $AUTHOR$\n");
}

// A named new text that cannot be removed is named, so that the user can.
TEST(RewriteSteps, NewTextLeftUnderANameIsReported) {
  Tree tree;
  FakePlatform fake;
  fake.AddFault({Op::kCreateUnnamed, "/a.$$$", EOPNOTSUPP});
  fake.AddFault({Op::kSetAccess, "/a.$$$", EPERM});
  fake.AddFault({Op::kUnlink, "/a.$$$", EIO});
  RunInProcess(fake, tree.Args());
  EXPECT_EQ(fake.out(), tree.Head() + tree.Detail(Refused("its mode")) + "-------> File " +
                            tree.dir.Path("src/a.$$$") +
                            " holds a new text that could not be removed !\n" + tree.Tail());
  EXPECT_EQ(tree.dir.Read("src/a.c"), tree.a);
}

// Every step after the opening works on the directory's handle.
TEST(RewriteSteps, DirectoryRenamedMeanwhileGetsTheStampedFile) {
  TempDir dir;
  dir.Write("Project_desc.cfg", kDescription);
  dir.Write("old/a.c", LargeSource());
  FakePlatform fake;
  fake.WhileRead("/a.c", [&] { std::rename(dir.Path("old").c_str(), dir.Path("new").c_str()); });
  RunInProcess(fake, {"-c", dir.Path("Project_desc.cfg"), "-f", dir.Path("old/a.c")});
  EXPECT_EQ(fake.out(), BannerText() + "Processing a.c\n\nJob complete !\n\n");
  EXPECT_EQ(dir.Read("new/a.c"), LargeStamped());
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"Project_desc.cfg", "new"}));
  EXPECT_EQ(dir.List("new"), std::vector<std::string>{"a.c"});
}

TEST(RewriteSteps, NamedFileWhereUnnamedOnesAreRefused) {
  struct Row {
    const char* name;
    bool leftover;  // a file of the temporary name is there already
  };
  for (const Row& row : {Row{"free name", false}, Row{"name taken", true}}) {
    SCOPED_TRACE(row.name);
    Tree tree;
    if (row.leftover) tree.dir.Write("src/a.$$$", "leftover\n");
    FakePlatform fake;
    fake.AddFault({Op::kCreateUnnamed, "/a.$$$", EOPNOTSUPP});
    RunInProcess(fake, tree.Args());
    // A file under the name, a leftover of a killed run say, is named.
    std::string kept =
        "-------> File " + tree.dir.Path("src/a.$$$") + " already exists, kept as it is !\n";
    EXPECT_EQ(fake.out(), tree.Head() + (row.leftover ? kept : "") + tree.Tail());
    EXPECT_EQ(tree.dir.Read("src/a.c"), LargeStamped());
    EXPECT_FALSE(SignalsHeld());
    std::vector<std::string> names = {"a.c", "b.c"};
    if (row.leftover) {
      EXPECT_EQ(tree.dir.Read("src/a.$$$"), "leftover\n");
      names.insert(names.begin(), "a.$$$");
    }
    EXPECT_EQ(tree.dir.List("src"), names);
  }
}

// Where the file must be named from its creation on, a signal that ends the
// run removes it first.
TEST(RewriteStepsDeathTest, SignalRemovesTheNamedFile) {
  Tree tree;
  auto run = [&] {
    SetUpProcess();
    FakePlatform fake;
    fake.AddFault({Op::kCreateUnnamed, "/a.$$$", EOPNOTSUPP});
    // The count lines of a verbose run show that a.c is half done.
    fake.AtOutput(tree.Head().size() + 120000, [&] {
      if (!tree.dir.Exists("src/a.$$$")) std::_Exit(3);
      raise(SIGUSR1);
    });
    std::vector<std::string> args = tree.Args();
    args.push_back("-v");
    RunInProcess(fake, args);
  };
  EXPECT_EXIT(run(), ::testing::KilledBySignal(SIGUSR1), "");
  tree.ExpectAUntouched();
}

TEST(RewriteSteps, FileThatWouldNotChangeIsNeitherWrittenNorReplaced) {
  Tree tree;
  tree.dir.Write("src/a.c", LargeStamped());
  FakePlatform fake;
  // Any new file, or a rename, would end the run.
  fake.AddFault({Op::kCreate, "/a.$$$", EIO});
  fake.AddFault({Op::kRename, "/a.c", EIO});
  RunInProcess(fake, tree.Args());
  EXPECT_EQ(fake.out(), tree.Head() + tree.Tail());
  EXPECT_EQ(tree.dir.Read("src/a.c"), LargeStamped());
}

// A new text that is the old one cut short, or the old one and more, differs.
TEST(RewriteSteps, NewTextThatOnlyStartsLikeTheOldIsWritten) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"x\r\n$EXTERN_FILE$\r\n", "x\r\n"},  // the marker line goes: the old text is longer
      {"x\r\ny", "x\r\ny\r\n"},             // the new text ends with a line end
      {"x\ny\n", "x\r\ny\r\n"},
  };
  for (const auto& [old_text, new_text] : cases) {
    SCOPED_TRACE(old_text);
    TempDir dir;
    dir.Write("Project_desc.cfg", kDescription);
    dir.Write("a.c", old_text);
    FakePlatform fake;
    RunInProcess(fake, {"-c", dir.Path("Project_desc.cfg"), "-f", dir.Path("a.c")});
    EXPECT_EQ(dir.Read("a.c"), new_text);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"Project_desc.cfg", "a.c"}));
  }
}

TEST(RewriteSteps, MemoryExhaustionIsReportedAndLeavesNothing) {
  Tree tree;
  FakePlatform fake;
  fake.WhileRead("/a.c", [] { throw std::bad_alloc(); });
  RunInProcess(fake, tree.Args());
  std::string head = tree.Head();
  ASSERT_EQ(fake.out().substr(0, head.size()), head);
  EXPECT_TRUE(IsReport(fake.out().substr(head.size()), "Unknown Run-Time error : 012."))
      << fake.out();
  tree.ExpectAUntouched();
  EXPECT_EQ(tree.dir.Read("src/b.c"), tree.b);
}

}  // namespace
}  // namespace quillet::testing
