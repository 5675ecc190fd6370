// The rewrite and the whole engine over the file system in memory: the same
// transaction and the same bytes as on disk, without a disk, and failures
// injected by the fake wrapped around it.
#include "memory_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "directory_cache.h"
#include "fake_platform.h"
#include "fault_tree.h"
#include "file_rewrite.h"
#include "run_binary.h"

namespace quillet::testing {
namespace {

constexpr char kOld[] = "one\ntwo\n";
constexpr char kTag[] = "user.tag";

struct Rewritten {
  int err = 0;
  RewriteResult result = RewriteResult::kUnchanged;
};

// Reads the whole source, then gives the new text and commits, with
// `meanwhile` done just before the commit.
Rewritten Rewrite(FileSystem& fs, const std::string& new_text,
                  const std::function<void()>& meanwhile) {
  DirectoryCache dirs(fs);
  std::unique_ptr<FileRewrite> rewrite;
  EXPECT_FALSE(FileRewrite::Begin(fs, dirs, "/p/a.c", &rewrite).has_value());
  if (rewrite == nullptr) return {};
  char buf[3];  // several reads, so that the comparison spans them
  for (size_t got = 1; got > 0;) EXPECT_EQ(rewrite->Source().Read(buf, sizeof buf, &got), 0);
  EXPECT_EQ(rewrite->Append(new_text.data(), new_text.size()), 0);
  EXPECT_EQ(rewrite->Close(), 0);
  if (meanwhile) meanwhile();
  RewriteOutcome outcome;
  Rewritten done;
  const std::optional<RunError> failed = rewrite->Commit(&outcome);
  done.err = failed ? failed->errnum() : 0;
  done.result = outcome.result;
  return done;
}

TEST(MemoryFileSystem, RewriteReplacesOnlyAChangedWritableUnchangedSource) {
  struct Row {
    const char* name;
    std::string new_text;
    unsigned mode;
    std::function<void(MemoryFileSystem&, FakePlatform&)> set_up;
    bool change_meanwhile;
    int err;
    RewriteResult result;
    std::string after;
  };
  const auto nothing = [](MemoryFileSystem&, FakePlatform&) {};
  const std::vector<Row> rows = {
      {"same text", kOld, 0640, nothing, false, 0, RewriteResult::kUnchanged, kOld},
      {"a shorter start", "one\n", 0640, nothing, false, 0, RewriteResult::kReplaced, "one\n"},
      {"changed", "ONE\ntwo\n", 0640, nothing, false, 0, RewriteResult::kReplaced, "ONE\ntwo\n"},
      {"changed, no unnamed files", "ONE\n", 0640,
       [](MemoryFileSystem& m, FakePlatform&) { m.RefuseUnnamedFiles(); }, false, 0,
       RewriteResult::kReplaced, "ONE\n"},
      {"read-only", "ONE\n", 0444, nothing, false, 0, RewriteResult::kReadOnly, kOld},
      {"changed meanwhile", "ONE\n", 0640, nothing, true, 0, RewriteResult::kChangedMeanwhile,
       "other\n"},
      {"attribute refused", "ONE\n", 0640,
       [](MemoryFileSystem&, FakePlatform& f) {
         f.AddFault({Op::kXattrSet, "/a.$$$", EPERM});
       },
       false, 0, RewriteResult::kAttributesRefused, kOld},
      {"rename fails", "ONE\n", 0640,
       [](MemoryFileSystem&, FakePlatform& f) {
         f.AddFault({Op::kRename, "/a.c", EIO});
       },
       false, EIO, RewriteResult::kReplaced, kOld},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MemoryFileSystem memory;
    memory.AddFile("/p/a.c", kOld, row.mode);
    memory.Find("/p/a.c")->attributes[kTag] = "blue";
    const uint64_t inode = memory.Find("/p/a.c")->stamp.inode;
    FakePlatform fake(memory);
    row.set_up(memory, fake);
    const Rewritten done = Rewrite(fake, row.new_text, [&] {
      if (row.change_meanwhile) memory.Change("/p/a.c", "other\n");
    });
    EXPECT_EQ(done.err, row.err);
    EXPECT_EQ(done.result, row.result);
    EXPECT_EQ(memory.Contents("/p/a.c"), row.after);
    // Nothing beside it, whatever became of the new text.
    EXPECT_EQ(memory.Names("/p"), std::vector<std::string>{"a.c"});
    const auto source = memory.Find("/p/a.c");
    EXPECT_EQ(source->stamp.inode != inode, row.err == 0 && row.result == RewriteResult::kReplaced);
    // The replacement keeps the source's access and attributes.
    EXPECT_EQ(source->stamp.mode, row.mode);
    EXPECT_EQ(source->attributes[kTag], "blue");
  }
}

// A search, a header, flags and an include: the run over the file system in
// memory leaves the same bytes and prints the same as over the disk.
TEST(MemoryFileSystem, EngineRunMakesTheSameBytesAsOnDisk) {
  TempDir dir;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"Project_desc.cfg", kFaultDescription},
      {"inc.txt", "included $AUTHOR$\n"},
      {"src/a.c",
       "$ADD_HEADER$\nint a; // $AUTHOR$\n$EXTERN_FILE$ " + dir.Path("inc.txt") + "\nend\n"},
      {"src/sub/b.c", "b $PROJECT_NAME$\r\n"},
      {"src/sub/same.c", "nothing to do\n"},
      {"src/notes.txt", "$AUTHOR$\n"},
  };
  MemoryFileSystem memory;
  for (const auto& [name, text] : files) {
    dir.Write(name, text);
    memory.AddFile(dir.Path(name), text);
  }
  const std::vector<std::string> args = {"-v", "-c", dir.Path("Project_desc.cfg"), "-r",
                                         dir.Path("src")};
  std::string out_on_disk;
  std::string err_on_disk;
  {
    FakePlatform fake;
    RunInProcess(fake, args);
    out_on_disk = fake.out();
    err_on_disk = fake.err();
  }
  // Gone from the disk: the second run has only the memory to go by.
  std::map<std::string, std::string> bytes_on_disk;
  for (const auto& [name, text] : files) bytes_on_disk[name] = dir.Read(name);
  std::filesystem::remove_all(dir.Path("src"));
  dir.Remove("inc.txt");
  dir.Remove("Project_desc.cfg");
  FakePlatform fake(memory);
  RunInProcess(fake, args);
  EXPECT_EQ(fake.out(), out_on_disk);
  EXPECT_EQ(fake.err(), err_on_disk);
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(memory.Contents(dir.Path(name)), bytes_on_disk[name]);
  }
  // Not a run that did nothing: the source changed, the others stayed.
  EXPECT_NE(memory.Contents(dir.Path("src/a.c")).find("included Ann"), std::string::npos);
  EXPECT_EQ(memory.Contents(dir.Path("src/notes.txt")), "$AUTHOR$\n");
  EXPECT_EQ(memory.Names(dir.Path("src")), (std::vector<std::string>{"a.c", "notes.txt", "sub"}));
}

}  // namespace
}  // namespace quillet::testing
