// Text lines: how lines are split on reading (LF, CR LF, lone CR), streamed
// from files of any size, written with CR LF, LF, a lone CR or as read, and
// how paths are cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "file_rewrite.h"
#include "memory_files.h"
#include "read_file.h"
#include "run_binary.h"
#include "run_error.h"
#include "text_lines.h"

namespace quillet::testing {
namespace {

constexpr size_t kBuffer = 64 * 1024;  // the reader's buffer size

using Lines = std::vector<std::string>;

struct SplitCase {
  const char* name;
  std::string bytes;
  Lines lines;
};

std::vector<SplitCase> SplitCases() {
  const std::string big(kBuffer - 1, 'a');  // a CR at the last byte of the first buffer
  const std::string huge(3 * kBuffer + 17, 'h');
  return {
      {"empty file has no lines", "", {}},
      {"LF", "one\ntwo\n", {"one", "two"}},
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"lone CR", "one\rtwo\r", {"one", "two"}},
      {"CR CR LF ends two lines", "a\r\r\nb", {"a", "", "b"}},
      {"LF CR ends two lines", "a\n\rb", {"a", "", "b"}},
      {"last line without end", "a\nlast", {"a", "last"}},
      {"only CR LF", "\r\n", {""}},
      {"empty lines", "\n\n\r\n\r", {"", "", "", ""}},
      {"mixed ends", "a\nb\r\nc\rd", {"a", "b", "c", "d"}},
      {"NUL and byte 26 are ordinary bytes",
       std::string("a\0b\x1a"
                   "c\n\x1a\n",
                   8),
       {std::string("a\0b\x1a"
                    "c",
                    5),
        "\x1a"}},
      {"other control bytes stay", "\t\x01\x7f\xff\n", {"\t\x01\x7f\xff"}},
      {"CR LF split across the buffer boundary", big + "\r\nnext\r\n", {big, "next"}},
      {"lone CR at the buffer boundary", big + "\rnext", {big, "next"}},
      {"CR as the last byte, at the boundary", big + "\r", {big}},
      {"CR CR LF across the boundary", big + "\r\r\nx", {big, "", "x"}},
      {"LF exactly at the boundary", big + "\n" + "x", {big, "x"}},
      {"line longer than the buffer", huge + "\r\nend", {huge, "end"}},
      {"line longer than the buffer, no end", "s\n" + huge, {"s", huge}},
  };
}

Lines ReadAll(const std::string& path) {
  std::unique_ptr<SequentialFile> file;
  EXPECT_EQ(OpenForReading(DefaultFileSystem(), path, &file), 0);
  LineReader reader(std::move(file), path, kSiteSourceRead);
  Lines lines;
  std::string line;
  LineEnd end;
  while (reader.Next(&line, &end)) lines.push_back(line);
  // The end stays the end.
  EXPECT_FALSE(reader.Next(&line, &end));
  return lines;
}

TEST(TextLines, SplitAndStreamedReadingAgree) {
  TempDir dir;
  for (const SplitCase& c : SplitCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitTextLines(c.bytes), c.lines);
    dir.Write("in.txt", c.bytes);
    EXPECT_EQ(ReadAll(dir.Path("in.txt")), c.lines);
  }
}

std::string WriteAll(const Lines& lines) {
  std::string sink;
  MemoryWriter file(&sink);
  LineWriter writer(file, "out.c");
  for (const std::string& line : lines) writer.WriteLine(line, LineEnd::kCrLf);
  writer.Close();
  EXPECT_TRUE(file.closed());
  return sink;
}

TEST(LineWriter, EveryLineEndsWithCrLf) {
  EXPECT_EQ(WriteAll({}), "");
  EXPECT_EQ(WriteAll({""}), "\r\n");
  EXPECT_EQ(WriteAll({"a", "", "b"}), "a\r\n\r\nb\r\n");
  // A value holding CR LF becomes two lines of the file.
  EXPECT_EQ(WriteAll({"one\r\ntwo"}), "one\r\ntwo\r\n");
  EXPECT_EQ(WriteAll({std::string("\0\x1a", 2)}), std::string("\0\x1a\r\n", 4));
}

TEST(LineWriter, LongLinesAndManyLinesComeOutWhole) {
  const std::string huge(2 * kBuffer + 5, 'q');
  EXPECT_EQ(WriteAll({"head", huge, "tail"}), "head\r\n" + huge + "\r\ntail\r\n");
  EXPECT_EQ(WriteAll({std::string(kBuffer - 2, 'b')}), std::string(kBuffer - 2, 'b') + "\r\n");

  Lines many;
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    many.push_back("line " + std::to_string(i));
    expected += many.back() + "\r\n";
  }
  EXPECT_EQ(WriteAll(many), expected);
}

// Copies `bytes` the way a rewrite does: the lines without "$" passed whole
// from the read buffer, the others one by one, which `one_by_one` keeps.
std::string CopyPassingPlainLines(const std::string& bytes, size_t chunk, Lines* one_by_one) {
  std::string sink;
  MemoryReader file(bytes, chunk);
  LineReader reader(file, "in", kSiteSourceRead);
  MemoryWriter out(&sink);
  LineWriter writer(out, "out.c");
  std::string line;
  LineEnd end;
  while (CopyLinesWithout('$', reader, writer, LineEnd::kCrLf, &line, &end)) {
    one_by_one->push_back(line);
    writer.WriteLine(line, LineEnd::kCrLf);
  }
  writer.Close();
  return sink;
}

// Where two long texts first differ: a failure shows that, not both texts.
size_t FirstDifference(const std::string& a, const std::string& b) {
  if (a == b) return std::string::npos;
  return std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
}

size_t LinesHolding(const Lines& lines, char byte) {
  return std::count_if(lines.begin(), lines.end(),
                       [byte](const std::string& l) { return l.find(byte) != std::string::npos; });
}

// The reader's cases, with "$" lines among the plain ones and at both ends.
std::vector<std::string> CopyInputs() {
  std::vector<std::string> inputs = {"a\r$\nb",   "a$\rb\r\n", "$\r\n$\n$\r", "x\n$",
                                     "x\r\n$y\r", "\r$",       "$$$$\n\n\n"};
  for (const SplitCase& c : SplitCases()) {
    inputs.push_back(c.bytes);
    inputs.push_back("$x\r\n" + c.bytes);
    inputs.push_back(c.bytes + "$\r");
  }
  return inputs;
}

TEST(LineWriter, PlainLinesPassedWholeComeOutAsLineByLine) {
  const std::vector<std::string> inputs = CopyInputs();
  for (const std::string& input : inputs) {
    const Lines lines = SplitTextLines(input);
    const std::string expected = WriteAll(lines);
    for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{4093}, kBuffer}) {
      SCOPED_TRACE(::testing::Message() << "input of " << input.size() << " bytes, reads of "
                                        << chunk << ": " << input.substr(0, 12));
      Lines one_by_one;
      EXPECT_EQ(FirstDifference(CopyPassingPlainLines(input, chunk, &one_by_one), expected),
                std::string::npos);
      // Every line that may hold a flag is seen whole.
      EXPECT_EQ(LinesHolding(one_by_one, '$'), LinesHolding(lines, '$'));
    }
  }
}

// Three buffers of lines with every kind of line end.
std::string MixedLineEnds() {
  std::string text;
  const char* const kEnds[] = {"\r\n", "\n", "\r", "\r\r\n", "\n\r"};
  for (size_t i = 0; text.size() < 3 * kBuffer; ++i) {
    text += std::string(i % 37, static_cast<char>('a' + i % 26)) + kEnds[i % 5];
  }
  return text;
}

TEST(LineWriter, LinesPassedWholeKeepEachCrLfOneLineEnd) {
  // Three buffers of lines with every kind of line end, so that the pieces
  // the write buffer takes them in end at every place of a CR LF pair.
  const std::string text = MixedLineEnds();
  const Lines lines = SplitTextLines(text);
  for (size_t before = 0; before < 40; ++before) {
    SCOPED_TRACE(before);
    const Lines first = {std::string(before, '-')};
    std::string sink;
    MemoryWriter out(&sink);
    LineWriter writer(out, "out.c");
    writer.WriteLine(first[0], LineEnd::kCrLf);
    writer.WriteLines(text, LineEnd::kCrLf);
    writer.Close();
    Lines all = first;
    all.insert(all.end(), lines.begin(), lines.end());
    EXPECT_EQ(FirstDifference(sink, WriteAll(all)), std::string::npos);
  }
}

constexpr size_t kChunks[] = {1, 2, 3, 7, 4093, kBuffer};

// The first line end of `bytes`: the one FirstLineEnd must report.
LineEnd FirstEndOf(const std::string& bytes) {
  size_t at = bytes.find_first_of("\r\n");
  if (at == std::string::npos) return LineEnd::kNone;
  if (bytes[at] == '\n') return LineEnd::kLf;
  return at + 1 < bytes.size() && bytes[at + 1] == '\n' ? LineEnd::kCrLf : LineEnd::kCr;
}

// Each line with the line end it was read with gives the bytes back, also
// when a CR LF is cut between two reads; a last line without one has kNone.
TEST(LineReader, ReportsTheLineEndOfEachLine) {
  for (const std::string& input : CopyInputs()) {
    for (size_t chunk : kChunks) {
      SCOPED_TRACE(::testing::Message() << "reads of " << chunk << ": " << input.substr(0, 12));
      // Reads of at most `chunk` bytes, as a pipe may give them: line ends,
      // CR LF pairs and "$" then fall on every border of the read buffer.
      MemoryReader file(input, chunk);
      LineReader reader(file, "in", kSiteSourceRead);
      std::string again;
      std::string line;
      LineEnd end = LineEnd::kCrLf;
      size_t lines = 0;
      while (reader.Next(&line, &end)) {
        again += line + std::string(LineEndBytes(end));
        ++lines;
        if (lines == 1) {
          EXPECT_EQ(reader.FirstLineEnd(), FirstEndOf(input));
        }
      }
      EXPECT_EQ(FirstDifference(again, input), std::string::npos);
      EXPECT_EQ(lines, SplitTextLines(input).size());
    }
  }
}

// The rewrite of each mode: lines passed whole and lines taken one by one
// (written with their own end, or the one the mode makes of it) agree.
TEST(LineWriter, PlainLinesPassedWholeKeepOrConvertTheirEnds) {
  struct Target {
    LineEnd end;  // what every line end becomes; kNone: each stays as read
  };
  const Target kTargets[] = {{LineEnd::kNone}, {LineEnd::kLf}, {LineEnd::kCr}, {LineEnd::kCrLf}};
  for (const std::string& input : CopyInputs()) {
    const Lines lines = SplitTextLines(input);
    for (const Target& target : kTargets) {
      std::string expected = input;
      if (target.end != LineEnd::kNone) {
        expected.clear();
        for (const std::string& line : lines)
          expected += line + std::string(LineEndBytes(target.end));
      }
      for (size_t chunk : kChunks) {
        SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(target.end)
                                          << ", reads of " << chunk << ": " << input.substr(0, 12));
        std::string sink;
        MemoryReader file(input, chunk);
        LineReader reader(file, "in", kSiteSourceRead);
        MemoryWriter out(&sink);
        LineWriter writer(out, "out.c");
        std::string line;
        LineEnd end;
        Lines one_by_one;
        while (CopyLinesWithout('$', reader, writer, target.end, &line, &end)) {
          one_by_one.push_back(line);
          writer.WriteLine(line, target.end == LineEnd::kNone ? end : target.end);
        }
        writer.Close();
        EXPECT_EQ(FirstDifference(sink, expected), std::string::npos);
        EXPECT_EQ(LinesHolding(one_by_one, '$'), LinesHolding(lines, '$'));
        // The first line end is known whichever way its line was taken.
        EXPECT_EQ(reader.FirstLineEnd(), FirstEndOf(input));
      }
    }
  }
}

TEST(LineWriter, LinesPassedWholeInOtherModesKeepEachCrLfOneLineEnd) {
  const std::string text = MixedLineEnds();
  const Lines lines = SplitTextLines(text);
  for (LineEnd end : {LineEnd::kLf, LineEnd::kCr}) {
    for (size_t before = 0; before < 40; before += 3) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(end) << ", " << before);
      std::string sink;
      MemoryWriter out(&sink);
      LineWriter writer(out, "out.c");
      writer.WriteLine(std::string(before, '-'), end);
      writer.WriteLines(text, end);
      writer.Close();
      std::string expected = std::string(before, '-') + std::string(LineEndBytes(end));
      for (const std::string& line : lines) expected += line + std::string(LineEndBytes(end));
      EXPECT_EQ(FirstDifference(sink, expected), std::string::npos);
    }
  }
  // As read, the text comes out unchanged after a line without an end.
  std::string sink;
  MemoryWriter out(&sink);
  LineWriter writer(out, "out.c");
  writer.WriteLine("head", LineEnd::kNone);
  writer.WriteLines(text, LineEnd::kNone);
  writer.Close();
  EXPECT_EQ(FirstDifference(sink, "head" + text), std::string::npos);
}

// Taking lines up to one that holds a byte or starts with a prefix: every
// line the reader hands out one by one is whole, and exactly those that
// hold the byte or start with the prefix are.
TEST(LineReader, LinesTakenStopBeforeALineWithTheByteOrThePrefix) {
  std::string text = MixedLineEnds();
  for (size_t i = 0; i < text.size(); i += 997) text.insert(i, "/*");  // some at a line start
  text += "/*\rtail$\r/*";
  for (size_t chunk : {size_t{1}, size_t{5}, size_t{4093}, kBuffer}) {
    SCOPED_TRACE(::testing::Message() << "reads of " << chunk);
    MemoryReader file(text, chunk);
    LineReader in(file, "t", kSiteSourceRead);
    std::string taken;
    std::string line;
    LineEnd end;
    for (;;) {
      for (std::string_view lines; !(lines = in.TakeLinesWithout('$', "/*")).empty();) {
        for (const std::string& l : SplitTextLines(std::string(lines))) {
          EXPECT_FALSE(l.starts_with("/*")) << l;
          EXPECT_EQ(l.find('$'), std::string::npos) << l;
        }
        taken += lines;
      }
      if (!in.Next(&line, &end)) break;
      taken += line + std::string(LineEndBytes(end));
    }
    EXPECT_EQ(taken, text);
  }
}

TEST(FileNamePart, TextAfterLastSeparator) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"src\\main.c", "main.c"}, {"a/b/c.h", "c.h"}, {"C:x.c", "x.c"},
      {"plain.c", "plain.c"},    {"dir/", ""},       {"a\\b/c:d.e", "d.e"},
      {"a/b\\c", "c"},           {"", ""},           {"/abs/path/file", "file"},
  };
  for (const auto& [path, part] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(FileNamePart(path), part);
  }
}

TEST(TempFileName, ExtensionReplacedOrAppended) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"src\\main.c", "src\\main.$$$"},
      {"Makefile", "Makefile.$$$"},
      {"lib.d/Makefile", "lib.d/Makefile.$$$"},
      {"data.tar.gz", "data.tar.$$$"},
      {"file.", "file.$$$"},
      {"src\\.project", "src\\.$$$"},
      {"x.$$$", "x.$$$"},
      {"/tmp/q.d/src/main.c", "/tmp/q.d/src/main.$$$"},
      {"C:name", "C:name.$$$"},
  };
  for (const auto& [path, temp] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(TempFileName(path), temp);
  }
}

}  // namespace
}  // namespace quillet::testing
