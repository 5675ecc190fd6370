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

#include "text_lines.h"

namespace {

class MemoryReader : public quillet::SequentialFile {
 public:
  MemoryReader(const uint8_t* data, size_t size, size_t chunk)
      : data_(data), size_(size), chunk_(chunk) {}
  int Read(char* buf, size_t n, size_t* got) override {
    *got = std::min({n, size_ - pos_, chunk_});
    std::memcpy(buf, data_ + pos_, *got);
    pos_ += *got;
    return 0;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t chunk_;
  size_t pos_ = 0;
};

class MemoryWriter : public quillet::WritableFile {
 public:
  explicit MemoryWriter(std::string* out) : out_(out) {}
  int Append(const char* data, size_t n) override {
    out_->append(data, n);
    return 0;
  }
  int Close() override { return 0; }

 private:
  std::string* out_;
};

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
  quillet::LineReader reader(std::make_unique<MemoryReader>(data, size, chunk), "mem", 0);
  std::string written;
  quillet::LineWriter writer(std::make_unique<MemoryWriter>(&written), "out");
  std::string line;
  while (reader.Next(&line)) writer.WriteLine(line);
  writer.Close();
  if (written != Expected(data, size)) std::abort();
  std::vector<std::string> lines = quillet::SplitTextLines(std::string(data, data + size));
  std::string joined;
  for (const std::string& l : lines) joined += l + "\r\n";
  if (joined != written) std::abort();

  quillet::LineReader again(std::make_unique<MemoryReader>(data, size, chunk), "mem", 0);
  std::string passed;
  quillet::LineWriter passing(std::make_unique<MemoryWriter>(&passed), "out");
  size_t taken_one_by_one = 0;
  while (quillet::CopyLinesWithout('$', again, passing, &line)) {
    taken_one_by_one += line.find('$') != std::string::npos;
    passing.WriteLine(line);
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
  for (quillet::CopiedEnds ends : {quillet::CopiedEnds::kAsRead, quillet::CopiedEnds::kLf}) {
    quillet::LineReader in(std::make_unique<MemoryReader>(data, size, chunk), "mem", 0);
    std::string out;
    quillet::LineWriter writer_of_mode(std::make_unique<MemoryWriter>(&out), "out");
    quillet::LineEnd end;
    while (quillet::CopyLinesWithout('$', in, writer_of_mode, ends, &line, &end)) {
      writer_of_mode.WriteLine(line,
                               ends == quillet::CopiedEnds::kLf ? quillet::LineEnd::kLf : end);
    }
    writer_of_mode.Close();
    std::string expected(data, data + size);
    if (ends == quillet::CopiedEnds::kLf) {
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
