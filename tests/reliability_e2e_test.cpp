// Real failures, end to end: a file size limit, a full standard output and
// interrupting signals must never damage a source or leave a temporary file.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "run_binary.h"

namespace quillet::testing {
namespace {

const char kDescription[] =
    "[Description]\nProject_name=Demo\nProject_brief=b\nProject_version=1\nAuthor=Ann\n"
    "Language=c\n[Header]\n/* $PROJECT_NAME$ by $AUTHOR$ */\n";

class RealFaults : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Write("Project_desc.cfg", kDescription); }

  std::string FlagLines(size_t count) {
    std::string text = "// $ADD_HEADER$\n";
    for (size_t i = 0; i < count; ++i)
      text += "int v" + std::to_string(i) + "; // $PROJECT_NAME$\n";
    return text;
  }

  void ExpectOnlySources(const std::vector<std::string>& names) {
    std::vector<std::string> expected = names;
    expected.insert(expected.begin(), "Project_desc.cfg");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir_.List(), expected);
  }

  TempDir dir_;
};

TEST_F(RealFaults, FileSizeLimitLeavesSourceIntact) {
  std::string source = FlagLines(20000);
  dir_.Write("main.c", source);
  RunOptions options;
  options.file_size_limit = 64 * 1024;
  RunResult r = RunQuillet({"-f", "main.c"}, dir_.path(), options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir_.Read("main.c"), source);
  ExpectOnlySources({"main.c"});
  // EFBIG has no message of its own.
  std::string tail = ":\nUnknown Run-Time error : 027.\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_EQ(r.out.find("Job complete !"), std::string::npos);
}

TEST_F(RealFaults, FullStandardOutputTouchesNoFile) {
  dir_.Write("src/a.c", "// $ADD_HEADER$\n");
  dir_.Write("src/b.c", "// $ADD_HEADER$\n");
  RunOptions options;
  options.stdout_path = "/dev/full";
  RunResult r = RunQuillet({"-r", "src"}, dir_.path(), options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.term_signal, 0);
  EXPECT_EQ(dir_.Read("src/a.c"), "// $ADD_HEADER$\n");
  EXPECT_EQ(dir_.Read("src/b.c"), "// $ADD_HEADER$\n");
  EXPECT_EQ(dir_.List("src"), (std::vector<std::string>{"a.c", "b.c"}));
}

// The report names no file, and "Processing" only a base name: standard
// error names the whole path, so that two files of one name are told apart.
TEST_F(RealFaults, FailedFileIsNamedOnStandardError) {
  dir_.Write("src/a/util.c", "// $ADD_HEADER$\n");
  std::string big = FlagLines(20000);
  dir_.Write("src/b/util.c", big);
  RunOptions options;
  options.file_size_limit = 64 * 1024;
  RunResult r = RunQuillet({"-r", "src"}, dir_.path(), options);
  // After the note on the line ends of the file done before it.
  EXPECT_EQ(r.err,
            "quillet: src/a/util.c: note: its LF line ends became CR LF, the default; "
            "\"Line_ends = Keep\" in Project_desc.cfg keeps each line's own line end\n"
            "quillet: src/b/util.c: Unknown Run-Time error : 027\n");
  EXPECT_EQ(dir_.Read("src/b/util.c"), big);
  std::string tail =
      "Processing util.c\nProcessing util.c\nexception at 00403040:\n"
      "Unknown Run-Time error : 027.\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

// A file size limit without SIGXFSZ ignored: the run reports the error
// instead of dying, and nothing is left.
TEST_F(RealFaults, FileSizeSignalIsAnOrdinaryError) {
  std::string source = FlagLines(20000);
  dir_.Write("main.c", source);
  RunOptions options;
  options.file_size_limit = 64 * 1024;
  options.keep_sigxfsz = true;
  RunResult r = RunQuillet({"-f", "main.c"}, dir_.path(), options);
  EXPECT_EQ(r.term_signal, 0);
  EXPECT_EQ(dir_.Read("main.c"), source);
  ExpectOnlySources({"main.c"});
  std::string head = BannerText() + "Processing main.c\n";
  ASSERT_EQ(r.out.substr(0, head.size()), head);
  EXPECT_TRUE(IsReport(r.out.substr(head.size()), "Unknown Run-Time error : 027.")) << r.out;
}

// A run that cannot tell its story on standard output tells it on standard
// error, with what failed in the system's words, and touches no file it did
// not finish.
TEST_F(RealFaults, FailingStandardOutputIsReportedOnStandardError) {
  struct Row {
    const char* name;
    RunOptions options;
    std::string message;
    std::string words;
  };
  RunOptions closed;
  closed.close_stdout = true;
  RunOptions full;
  full.stdout_path = "/dev/full";
  RunOptions gone;  // | head -1 and the like, once the reader has gone
  gone.stdout_reader_gone = true;
  const std::vector<Row> rows = {
      {"closed", closed, "Invalid file handle.", "Bad file descriptor"},
      {"full", full, "Disk Full.", "No space left on device"},
      {"pipe closed early", gone, "Unknown Run-Time error : 032.", "Broken pipe"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    dir_.Write("src/a.c", "// $ADD_HEADER$\n");
    RunResult r = RunQuillet({"-r", "src"}, dir_.path(), row.options);
    EXPECT_EQ(r.exit_code, 0);
    const std::string said =
        "quillet: standard output: " + row.words + "\nquillet: no file was processed\n";
    ASSERT_GE(r.err.size(), said.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - said.size()), said);
    EXPECT_TRUE(IsReport(r.err.substr(0, r.err.size() - said.size()), row.message)) << r.err;
    EXPECT_EQ(dir_.Read("src/a.c"), "// $ADD_HEADER$\n");
    EXPECT_EQ(dir_.List("src"), std::vector<std::string>{"a.c"});
  }
}

// Memory runs out on a line longer than the address space allows: the run
// ends with a report instead of an abort.
TEST_F(RealFaults, MemoryExhaustionIsReported) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  std::string source = "$AUTHOR$ " + std::string(96 * 1024 * 1024, 'x') + "\n";
  dir_.Write("big.c", source);
  RunOptions options;
  options.address_space_limit = 128L * 1024 * 1024;
  RunResult r = RunQuillet({"-f", "big.c"}, dir_.path(), options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.term_signal, 0);
  std::string head = BannerText() + "Processing big.c\n";
  ASSERT_EQ(r.out.substr(0, head.size()), head);
  EXPECT_TRUE(IsReport(r.out.substr(head.size()), "Unknown Run-Time error : 012.")) << r.out;
  EXPECT_TRUE(dir_.Read("big.c") == source);
  ExpectOnlySources({"big.c"});
}

// SIGKILL (the out-of-memory killer's signal) at random moments of a run
// over a tree: every file is old or new, nothing else is there, and the next
// run completes the tree.
TEST_F(RealFaults, KillAtAnyMomentLeavesEveryFileOldOrNew) {
  constexpr int kFiles = 60;
  constexpr int kTrials = 25;
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) {
    names.push_back("src/d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".c");
  }
  const std::string old_text = FlagLines(4000);
  auto reset = [&] {
    for (const std::string& name : names) dir_.Write(name, old_text);
  };
  reset();
  // The new text, and how long a whole run takes here.
  auto start = std::chrono::steady_clock::now();
  RunResult whole = RunQuillet({"-r", "src"}, dir_.path());
  auto run_time = std::chrono::steady_clock::now() - start;
  ASSERT_NE(whole.out.find("Job complete !"), std::string::npos);
  const std::string new_text = dir_.Read(names[0]);
  ASSERT_NE(new_text, old_text);

  std::mt19937 random(12);
  std::uniform_int_distribution<long> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(run_time).count());
  RunOptions quiet;
  quiet.stdout_path = "/dev/null";
  int complete_leftovers = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    reset();
    RunningQuillet running = StartQuillet({"-r", "src"}, dir_.path(), quiet);
    usleep(static_cast<useconds_t>(moment(random)));
    kill(running.pid, SIGKILL);
    FinishQuillet(running);
    for (const std::string& name : names) {
      std::string text = dir_.Read(name);
      EXPECT_TRUE(text == old_text || text == new_text) << name;
    }
    // A kill inside the system call that names the complete new text, just
    // before the rename, can leave that text under its temporary name: never
    // a part of it, and never more than one such file.
    for (int d = 0; d < 3; ++d) {
      std::string sub = "src/d" + std::to_string(d);
      for (const std::string& listed : dir_.List(sub)) {
        if (listed.ends_with(".c")) continue;
        ++complete_leftovers;
        EXPECT_TRUE(listed.ends_with(".$$$")) << listed;
        EXPECT_TRUE(dir_.Read(sub + "/" + listed) == new_text) << listed;
        dir_.Remove(sub + "/" + listed);
      }
      EXPECT_EQ(dir_.List(sub).size(), static_cast<size_t>(kFiles / 3));
    }
    EXPECT_LE(complete_leftovers, trial + 1);
  }
  RunResult last = RunQuillet({"-r", "src"}, dir_.path());
  EXPECT_NE(last.out.find("Job complete !"), std::string::npos);
  for (const std::string& name : names) EXPECT_TRUE(dir_.Read(name) == new_text) << name;
}

class Interrupted : public RealFaults, public ::testing::WithParamInterface<int> {};

TEST_P(Interrupted, SignalMidFileKeepsSourceAndLeavesNothing) {
  // Tens of MB whose every line prints a verbose count: once the reader stops
  // reading the console, the run stalls in the middle of the file.
  std::string source = FlagLines(1000000);
  dir_.Write("big.c", source);
  RunningQuillet running = StartQuillet({"-v", "-f", "big.c"}, dir_.path());
  // 300 KB of count lines: past several buffers of new text.
  std::string seen;
  char buf[65536];
  while (seen.size() < 300000) {
    ssize_t got = read(running.stdout_fd, buf, sizeof buf);
    ASSERT_GT(got, 0);
    seen.append(buf, static_cast<size_t>(got));
  }
  kill(running.pid, GetParam());
  RunResult r = FinishQuillet(running);
  EXPECT_EQ(r.term_signal, GetParam());
  EXPECT_TRUE(dir_.Read("big.c") == source);
  ExpectOnlySources({"big.c"});
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM,
                                           SIGKILL));

}  // namespace
}  // namespace quillet::testing
