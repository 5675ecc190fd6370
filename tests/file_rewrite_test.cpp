// The rewrite object on its own, over the real system calls: whatever the
// order in which the source is read and the new text comes, a new text equal
// to the source leaves it untouched, and any other is put in place whole.
#include "file_rewrite.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <string>
#include <vector>

#include "platform/posix_file_system.h"
#include "run_binary.h"

namespace quillet::testing {
namespace {

// Reads the source `read_step` bytes at a time and gives the new text
// `write_step` bytes at a time, the reading `lead` bytes ahead of the writing
// (all of it when lead is npos; none first when lead is 0).
RewriteResult Rewrite(const std::string& path, const std::string& new_text, size_t read_step,
                      size_t write_step, size_t lead) {
  PosixFileSystem file_system;
  DirectoryCache dirs(file_system);
  std::unique_ptr<FileRewrite> rewrite;
  EXPECT_FALSE(FileRewrite::Begin(file_system, dirs, path, &rewrite).has_value());
  std::vector<char> buf(read_step);
  size_t read = 0;
  bool source_ended = false;
  auto read_up_to = [&](size_t limit) {
    while (!source_ended && read < limit) {
      size_t got = 0;
      EXPECT_EQ(rewrite->Source().Read(buf.data(), buf.size(), &got), 0);
      source_ended = got == 0;
      read += got;
    }
  };
  for (size_t at = 0; at < new_text.size(); at += write_step) {
    read_up_to(lead == std::string::npos ? std::string::npos : at + lead);
    size_t n = std::min(write_step, new_text.size() - at);
    EXPECT_EQ(rewrite->Append(new_text.data() + at, n), 0);
  }
  read_up_to(std::string::npos);
  EXPECT_EQ(rewrite->Close(), 0);
  RewriteOutcome outcome;
  EXPECT_FALSE(rewrite->Commit(&outcome).has_value());
  return outcome.result;
}

std::string Text(size_t size, char seed) {
  std::string text(size, ' ');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
  return text;
}

TEST(FileRewrite, SameTextInAnyOrderLeavesTheFileUntouched) {
  const std::string big = Text(5 * 1024 * 1024 + 17, 1);  // more than is held for comparing
  struct Row {
    const char* name;
    std::string text;
    size_t read_step, write_step, lead;
  };
  const std::vector<Row> rows = {
      {"read all, then write", Text(100000, 2), 65536, 65536, std::string::npos},
      {"in step", Text(100000, 3), 4096, 4096, 4096},
      {"writing ahead of reading", Text(100000, 4), 65536, 65536, 0},
      {"odd steps", Text(100003, 5), 1000, 777, 3000},
      {"held bytes overflow", big, 65536, 65536, std::string::npos},
      {"far behind", big, 65536, 65536, 4 * 1024 * 1024 + 5},
      {"empty", "", 65536, 65536, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    dir.Write("a.c", row.text);
    struct stat before {};
    ASSERT_EQ(stat(dir.Path("a.c").c_str(), &before), 0);
    EXPECT_EQ(Rewrite(dir.Path("a.c"), row.text, row.read_step, row.write_step, row.lead),
              RewriteResult::kUnchanged);
    struct stat after {};
    ASSERT_EQ(stat(dir.Path("a.c").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(dir.Read("a.c") == row.text);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"a.c"});
  }
}

TEST(FileRewrite, AnyDifferenceIsWrittenWhole) {
  const std::string old_text = Text(300000, 6);
  std::string last_byte = old_text;
  last_byte.back() = '#';
  std::string middle = old_text;
  middle[150001] = '#';
  std::string first_byte = old_text;
  first_byte[0] = '#';
  struct Row {
    const char* name;
    std::string text;
    size_t lead;
  };
  const std::vector<Row> rows = {
      {"last byte", last_byte, 65536},
      {"a byte in the middle, read far ahead", middle, std::string::npos},
      {"a byte in the middle, written ahead", middle, 0},
      {"cut short", old_text.substr(0, 200000), 65536},
      {"one byte shorter", old_text.substr(0, old_text.size() - 1), 0},
      {"longer", old_text + "more", 65536},
      {"first byte", first_byte, 65536},
      {"emptied", "", 65536},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    dir.Write("a.c", old_text);
    EXPECT_EQ(Rewrite(dir.Path("a.c"), row.text, 65536, 65536, row.lead), RewriteResult::kReplaced);
    EXPECT_TRUE(dir.Read("a.c") == row.text);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"a.c"});
  }
}

// The copy of the part of the source the new text repeated: through the
// kernel, or through a buffer where the kernel cannot (an output opened for
// appending); the source's own read position stays where the reader left it.
TEST(FileRewrite, PrefixCopyLeavesTheSourcePositionAlone) {
  const std::string text = Text(200000, 9);
  for (bool appending : {false, true}) {
    SCOPED_TRACE(appending ? "through a buffer" : "through the kernel");
    TempDir dir;
    dir.Write("src", text);
    dir.Write("out", "");
    int from = open(dir.Path("src").c_str(), O_RDONLY);
    int to = open(dir.Path("out").c_str(), O_WRONLY | (appending ? O_APPEND : 0));
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    ASSERT_EQ(lseek(from, 1234, SEEK_SET), 1234);
    uint64_t done = 0;
    EXPECT_EQ(CopyFileBytes(from, to, 0, 150001, &done), 0);
    EXPECT_EQ(lseek(from, 0, SEEK_CUR), 1234);
    EXPECT_EQ(CopyFileBytes(from, to, 0, text.size() + 1, &done), ENODATA);
    close(from);
    close(to);
    EXPECT_TRUE(dir.Read("out").substr(0, 150001) == text.substr(0, 150001));
  }
}

}  // namespace
}  // namespace quillet::testing
