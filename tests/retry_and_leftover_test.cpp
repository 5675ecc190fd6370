// Through the fake platform: an interrupted call is retried wherever it
// happens, path looks and access checks included, and changes nothing else;
// a failing step whose cleanup fails too names the new text it leaves, on
// both outputs, before the error report; every error that ends a run has its
// line on standard error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "fault_tree.h"
#include "run_binary.h"

namespace quillet::testing {
namespace {

// A search over a directory and a subdirectory, an include far enough after
// the first change that the new text's file exists (so the include is
// checked against it), and files of the run's own user that look another's
// (so the owner's access to the include is asked).
struct RetryTree {
  RetryTree() {
    dir.Write("Project_desc.cfg", kFaultDescription);
    dir.Write("inc.txt", "included $AUTHOR$\n");
    std::string changes;
    for (int i = 0; i < 10000; ++i) changes += "a $AUTHOR$\n";
    dir.Write("src/a.c", changes + "$EXTERN_FILE$ " + dir.Path("inc.txt") + "\nend\n");
    dir.Write("src/sub/b.c", "b $AUTHOR$\n");
  }
  std::vector<std::string> Args() const {
    return {"-c", dir.Path("Project_desc.cfg"), "-r", dir.Path("src")};
  }
  TempDir dir;
};

struct RunSeen {
  std::string out;
  std::string a;
  std::string b;
  std::vector<std::string> names;
};

RunSeen RunWith(const Fault* fault, std::vector<int>* fired) {
  RetryTree tree;
  FakePlatform fake;
  fake.SetUserId(getuid() + 1);  // the run's files are another user's
  if (fault != nullptr) fake.AddFault(*fault);
  RunInProcess(fake, tree.Args());
  if (fired != nullptr) *fired = fake.Fired();
  std::string out = fake.out();
  // The same bytes, wherever the tree was made.
  for (size_t at; (at = out.find(tree.dir.path())) != std::string::npos;) {
    out.replace(at, tree.dir.path().size(), "DIR");
  }
  return {out, tree.dir.Read("src/a.c"), tree.dir.Read("src/sub/b.c"), tree.dir.List("src")};
}

TEST(InterruptedCalls, EveryCallIsRetriedAndChangesNothingElse) {
  const RunSeen clean = RunWith(nullptr, nullptr);
  ASSERT_NE(clean.a.find("included Ann"), std::string::npos) << clean.a;
  const std::vector<Fault> faults = {
      {Op::kStat, "Project_desc.cfg", EINTR},  // the description's look
      {Op::kStat, "/src", EINTR},              // the searched directory's
      {Op::kStat, "inc.txt", EINTR},           // the include's: never "not found"
      {Op::kOpenDir, "/src/", EINTR},          // the searched directory
      {Op::kOpenDir, "/sub", EINTR},           // a subdirectory, in its parent
      {Op::kListDir, "/sub/", EINTR},
      {Op::kTraits, "/src/", EINTR},
      {Op::kOpenRead, "/b.c", EINTR},
      {Op::kStatOpen, "/b.c", EINTR},
      {Op::kMayWrite, "/a.c", EINTR},     // never a writable file called read-only
      {Op::kSameFile, "inc.txt", EINTR},  // the include is not the new text
      {Op::kOpenRead, "inc.txt", EINTR},
      {Op::kStatOpen, "inc.txt", EINTR},  // the owner's access to the include
      {Op::kXattrGet, "inc.txt", EINTR},
      {Op::kResolve, "inc.txt", EINTR},  // the way to the include:
      {Op::kStat, "/", EINTR},           // its directories, from the root
      {Op::kXattrGet, "/", EINTR},
      {Op::kGroups, "", EINTR},
      {Op::kRead, "inc.txt", EINTR},
  };
  for (Fault fault : faults) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(fault.op) << " " << fault.path_suffix);
    fault.times = 1;
    std::vector<int> fired;
    RunSeen seen = RunWith(&fault, &fired);
    EXPECT_EQ(fired, std::vector<int>{1});
    EXPECT_EQ(seen.out, clean.out);
    EXPECT_EQ(seen.a, clean.a);
    EXPECT_EQ(seen.b, clean.b);
    EXPECT_EQ(seen.names, clean.names);
  }
}

// A symbolic link the user names is still followed, its resolution retried.
TEST(InterruptedCalls, LinkTheUserNamesIsResolvedAgain) {
  TempDir dir;
  dir.Write("Project_desc.cfg", kFaultDescription);
  dir.Write("real/a.c", "a $AUTHOR$\n");
  std::filesystem::create_symlink(dir.Path("real/a.c"), dir.Path("link.c"));
  FakePlatform fake;
  fake.AddFault({Op::kResolve, "link.c", EINTR, 0, 1});
  RunInProcess(fake, {"-c", dir.Path("Project_desc.cfg"), "-f", dir.Path("link.c")});
  EXPECT_EQ(fake.Fired(), std::vector<int>{1});
  EXPECT_EQ(dir.Read("real/a.c"), "a Ann\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("link.c")));
}

// A step fails and so does the removal of the new text: the run names what
// it leaves before its error report, and on standard error.
TEST(DoubleFaults, NewTextLeftBehindIsNamedBeforeTheReport) {
  struct Row {
    const char* name;
    std::vector<Fault> faults;
    std::string message;
  };
  const Fault named = {Op::kCreateUnnamed, "/a.$$$", EOPNOTSUPP};
  const Fault no_removal = {Op::kUnlink, "/a.$$$", EIO};
  const std::vector<Row> rows = {
      {"look before the rename",
       {{Op::kCheck, "/a.c", EIO}, no_removal},
       "Unknown Run-Time error : 005"},
      {"rename", {{Op::kRename, "/a.c", EIO}, no_removal}, "Unknown Run-Time error : 005"},
      {"named file: write",
       {named, {Op::kWrite, "/a.$$$", ENOSPC, 70000}, no_removal},
       "Disk Full"},
      {"named file: flush",
       {named, {Op::kClose, "/a.$$$", EIO}, no_removal},
       "Unknown Run-Time error : 005"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FaultTree tree;
    FakePlatform fake;
    for (const Fault& f : row.faults) fake.AddFault(f);
    RunInProcess(fake, tree.Args());
    const std::string left = tree.dir.Path("src/a.$$$");
    const std::string head =
        tree.Head() + "-------> File " + left + " holds a new text that could not be removed !\n";
    ASSERT_EQ(fake.out().substr(0, std::min(head.size(), fake.out().size())), head) << fake.out();
    EXPECT_TRUE(IsReport(fake.out().substr(head.size()), row.message + ".")) << fake.out();
    EXPECT_EQ(fake.err(), "quillet: " + left + ": holds a new text that could not be removed\n" +
                              "quillet: " + tree.dir.Path("src/a.c") + ": " + row.message + "\n");
    EXPECT_EQ(tree.dir.Read("src/a.c"), tree.a);
    EXPECT_TRUE(tree.dir.Exists("src/a.$$$"));
  }
}

// Memory that runs out names the file in progress on standard error too.
TEST(DoubleFaults, MemoryExhaustionHasItsStandardErrorLine) {
  FaultTree tree;
  FakePlatform fake;
  fake.WhileRead("/a.c", [] { throw std::bad_alloc(); });
  RunInProcess(fake, tree.Args());
  EXPECT_EQ(fake.err(),
            "quillet: " + tree.dir.Path("src/a.c") + ": Unknown Run-Time error : 012\n");
  tree.ExpectAUntouched();
}

}  // namespace
}  // namespace quillet::testing
