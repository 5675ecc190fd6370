// Property: writing the lines read from any bytes gives those bytes with
// every line end as CR LF, whether each line is taken one by one or the lines
// without "$" are passed whole from the read buffer; with every line end as
// LF when the lines are passed converted to LF; and the bytes unchanged when
// each line keeps the line end it was read with.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "memory_files.h"
#include "text_lines.h"

namespace {

using quillet::testing::MemoryReader;
using quillet::testing::MemoryWriter;

std::string Expected(const uint8_t* data, size_t size) {
  std::string out;
  bool open_line = false;
  for (size_t i = 0; i < size; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      if (c == '\r' && i + 1 < size && data[i + 1] == '\n') ++i;
      open_line = false;
    } else {
      out += c;
      open_line = true;
    }
  }
  if (open_line) out += "\r\n";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Small read chunks put line ends, CR LF pairs among them, on chunk borders;
  // reads of the whole input let many lines pass at once.
  size_t chunk = size == 0 ? 1 : (data[0] & 0x80) ? size : 1 + data[0] % 7;
  const std::string_view input_view(reinterpret_cast<const char*>(data), size);
  quillet::LineReader reader(std::make_unique<MemoryReader>(input_view, chunk), "mem", 0);
  std::string written;
  quillet::LineWriter writer(std::make_unique<MemoryWriter>(&written), "out");
  std::string line;
  quillet::LineEnd read_end;
  while (reader.Next(&line, &read_end)) writer.WriteLine(line, quillet::LineEnd::kCrLf);
  writer.Close();
  if (written != Expected(data, size)) std::abort();
  std::vector<std::string> lines = quillet::SplitTextLines(std::string(data, data + size));
  std::string joined;
  for (const std::string& l : lines) joined += l + "\r\n";
  if (joined != written) std::abort();

  quillet::LineReader again(std::make_unique<MemoryReader>(input_view, chunk), "mem", 0);
  std::string passed;
  quillet::LineWriter passing(std::make_unique<MemoryWriter>(&passed), "out");
  size_t taken_one_by_one = 0;
  while (
      quillet::CopyLinesWithout('$', again, passing, quillet::LineEnd::kCrLf, &line, &read_end)) {
    taken_one_by_one += line.find('$') != std::string::npos;
    passing.WriteLine(line, quillet::LineEnd::kCrLf);
  }
  // Every line holding "$" is taken one by one.
  if (taken_one_by_one !=
      static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find('$') != std::string::npos;
      })))
    std::abort();
  passing.Close();
  if (passed != written) std::abort();

  // Line ends kept, or made LF, the rest copied as above.
  // kNone: every line end as read.
  for (quillet::LineEnd ends : {quillet::LineEnd::kNone, quillet::LineEnd::kLf}) {
    quillet::LineReader in(std::make_unique<MemoryReader>(input_view, chunk), "mem", 0);
    std::string out;
    quillet::LineWriter writer_of_mode(std::make_unique<MemoryWriter>(&out), "out");
    quillet::LineEnd end;
    while (quillet::CopyLinesWithout('$', in, writer_of_mode, ends, &line, &end)) {
      writer_of_mode.WriteLine(line, ends == quillet::LineEnd::kLf ? quillet::LineEnd::kLf : end);
    }
    writer_of_mode.Close();
    std::string expected(data, data + size);
    if (ends == quillet::LineEnd::kLf) {
      expected.clear();
      for (const std::string& l : lines) expected += l + "\n";
    }
    if (out != expected) std::abort();
    // The first line end, whether its line passed whole or not.
    const std::string input(data, data + size);
    const size_t first = input.find_first_of("\r\n");
    quillet::LineEnd want = quillet::LineEnd::kNone;
    if (first != std::string::npos) {
      want = input[first] == '\n'                   ? quillet::LineEnd::kLf
             : input.compare(first, 2, "\r\n") == 0 ? quillet::LineEnd::kCrLf
                                                    : quillet::LineEnd::kCr;
    }
    if (in.FirstLineEnd() != want) std::abort();
  }
  return 0;
}
