// The one retry policy, on its own: a call a signal stopped after some of
// its bytes goes on from there, so that no byte is written twice or lost.
#include "platform/retrying_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "memory_file_system.h"

namespace quillet::testing {
namespace {

TEST(RetryingFileSystem, WriteAndCopyStoppedMidwayGoOnWhereTheyStopped) {
  const std::string text = "0123456789abcdef";
  for (bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "copy" : "write");
    MemoryFileSystem memory;
    memory.AddFile("/d/src.c", text);
    FakePlatform fake(memory);
    // Five bytes reach the file, then the signal: twice.
    fake.AddFault({Op::kWrite, "/src.$$$", EINTR, 5, 2});
    RetryingFileSystem retrying(fake);
    std::unique_ptr<Directory> dir;
    ASSERT_EQ(retrying.OpenDirectory("/d", &dir), 0);
    std::unique_ptr<InputFile> source;
    ASSERT_EQ(dir->OpenSource("src.c", &source), 0);
    std::unique_ptr<OutputFile> out;
    ASSERT_EQ(dir->CreateUnnamed(0644, &out), 0);
    if (copy) {
      uint64_t done = 0;
      EXPECT_EQ(out->Copy(*source, 2, 12, &done), 0);
      EXPECT_EQ(done, 12U);
    } else {
      size_t done = 0;
      EXPECT_EQ(out->Write(text.data() + 2, 12, &done), 0);
      EXPECT_EQ(done, 12U);
    }
    EXPECT_EQ(fake.Fired(), std::vector<int>{2});
    ASSERT_EQ(out->LinkInto(*dir, "out.c"), 0);
    EXPECT_EQ(memory.Contents("/d/out.c"), text.substr(2, 12));
  }
}

// Takes three bytes a call, then tells of a signal while more are left.
class StutteringConsole : public Console {
 public:
  int WriteOut(std::string_view bytes, size_t* done) override {
    *done = std::min<size_t>(3, bytes.size());
    out.append(bytes.substr(0, *done));
    return *done < bytes.size() ? EINTR : 0;
  }
  int WriteErr(std::string_view bytes, size_t* done) override { return WriteOut(bytes, done); }
  std::string out;
};

TEST(RetryingFileSystem, ConsoleWriteStoppedMidwayGoesOnWhereItStopped) {
  StutteringConsole stuttering;
  RetryingConsole retrying(stuttering);
  EXPECT_EQ(retrying.WriteStdout("Processing a.c\n"), 0);
  EXPECT_EQ(retrying.WriteStderr("quillet: x\n"), 0);
  EXPECT_EQ(stuttering.out, "Processing a.c\nquillet: x\n");
}

}  // namespace
}  // namespace quillet::testing
