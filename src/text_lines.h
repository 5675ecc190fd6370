// Text-line conventions shared by the source, temporary and include files:
// a line ends at LF, CR LF or a lone CR; a line is written with CR LF unless
// the caller names another line end.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// What lines are read from. Every operation returns 0 or an errno value.
class SequentialFile {
 public:
  virtual ~SequentialFile() = default;
  // Reads up to n bytes; *got == 0 means end of file.
  virtual int Read(char* buf, size_t n, size_t* got) = 0;
  // Reads up to n bytes at `offset` from the start, ahead of what Read has
  // reached, without moving it; ESPIPE for a file that cannot look ahead.
  virtual int ReadAhead(uint64_t /*offset*/, char* /*buf*/, size_t /*n*/, size_t* got) {
    *got = 0;
    return ESPIPE;
  }
};

// What lines are written to.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual int Append(const char* data, size_t n) = 0;
  virtual int Close() = 0;
  // A file that compares the new text with its source asks to be told
  // which source bytes the text written so far stands for.
  virtual bool WantsMarks() const { return false; }
  // The first `output_offset` bytes of the new text stand for the first
  // `source_offset` bytes of the source.
  virtual void Mark(uint64_t /*output_offset*/, uint64_t /*source_offset*/) {}
};

// Where the new text of a source file goes: its rewrite, or a comparison.
class NewText : public WritableFile {
 public:
  // True when `path` names the file the new text is written to, which did
  // not exist before the run and is no include: copying it into itself
  // would never end.
  virtual bool Writes(const std::string& /*path*/) { return false; }
};

// The line end a line was read with; kNone for a last line that has none.
enum class LineEnd : uint8_t { kNone, kLf, kCrLf, kCr };
// Where the first CR or LF of `bytes` stands; npos when none does.
size_t FirstLineEndIn(std::string_view bytes);
// "", LF, CR LF or CR.
std::string_view LineEndBytes(LineEnd end);

// The item "Line_ends": every line written with CR LF (also when the item is
// absent), every line with LF, or every line with the line end it was read with.
enum class LineEnds : uint8_t { kCrLf, kLf, kKeep };

// The line ends of the lines written in place of one line read: `each` ends
// every one of them but the last and is the break a licence "%" makes inside
// any of them; `last` ends the last (kNone when the line read had none).
struct OutputEnds {
  LineEnd each;
  LineEnd last;
};

// The one place that decides how a written line ends: for the lines written
// in place of a line read with `read_end`, in a file whose first line end is
// `first_end`. Kept line ends: they end as the line read did; when it ended
// the file without a line end, so does the last of them, and the others take
// the file's first line end (LF when it has none).
OutputEnds EndsFor(LineEnds mode, LineEnd read_end, LineEnd first_end);
// What the line ends of lines copied whole become: kNone leaves each as read.
LineEnd CopiedEndFor(LineEnds mode);

// Splits bytes into lines; a line end at the very end starts no further line.
std::vector<std::string> SplitTextLines(const std::string& bytes);
// The same, each line with the line end it had.
std::vector<std::string> SplitKeepingLineEnds(std::string_view bytes);

// Streams lines from a file, one buffer at a time, whatever their length.
class LineReader {
 public:
  LineReader(std::unique_ptr<SequentialFile> file, std::string path, uint32_t read_site);
  // Reads `file`, which the caller keeps and which must outlive the reader.
  LineReader(SequentialFile& file, std::string path, uint32_t read_site);
  // The next line, and the line end it was read with in `end`; false at the
  // end of the file. A read failure raises a RunError.
  bool Next(std::string* line, LineEnd* end);
  // The whole lines at the front of the buffer that come before the first
  // line holding `byte`, with their line ends; they count as read. Empty when
  // the next line holds `byte`, does not end inside the buffer, or the file
  // has ended: Next() then takes it. The view lasts until the next call.
  std::string_view TakeLinesWithout(char byte);
  // The same, stopping also before the first line that starts with
  // `prefix`, when it is not empty.
  std::string_view TakeLinesWithout(char byte, std::string_view prefix);
  // The line end of the first line read so far, whichever way it was taken;
  // kNone while no line end has been read.
  LineEnd FirstLineEnd() const { return first_end_; }
  // Bytes of the file taken as lines so far.
  uint64_t Consumed() const { return before_buffer_ + pos_; }
  // The bytes read and not yet taken as lines, reading when there are none;
  // empty at the end of the file. Takes nothing. The view lasts until the
  // next call.
  std::string_view Peek();
  // True when `needle` (which holds no line end) stands in a line not taken
  // yet, or when the file cannot look ahead to tell. Takes no line.
  bool RestHolds(std::string_view needle);
  // Shows each line not taken yet to `visit`, in order, with its line end,
  // until it returns false or the file ends. Takes no line. False when the
  // file cannot look ahead.
  using LineVisitor = std::function<bool(std::string_view line, LineEnd end)>;
  bool VisitLinesAhead(const LineVisitor& visit);

 private:
  bool Fill();  // false at end of file

  std::unique_ptr<SequentialFile> owned_;
  SequentialFile* file_;
  std::string path_;
  uint32_t read_site_;
  std::unique_ptr<char[]> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  uint64_t before_buffer_ = 0;  // bytes of the file before the buffer's
  bool eof_ = false;
  LineEnd first_end_ = LineEnd::kNone;
};

// Buffers output lines, each followed by its line end (CR LF unless named);
// failures raise a RunError that names `path`, the file the lines are for.
class LineWriter {
 public:
  LineWriter(std::unique_ptr<WritableFile> file, std::string path);
  // Writes to `file`, which the caller keeps and which must outlive the writer.
  LineWriter(WritableFile& file, std::string path);
  // The line's bytes, then `end` (nothing for kNone).
  void WriteLine(std::string_view line, LineEnd end);
  // Writes whole lines as read, each line end (LF, CR LF or lone CR) made
  // `to`, or left as read for kNone. `lines` ends with a line end; a CR at
  // its end is a line end alone.
  void WriteLines(std::string_view lines, LineEnd to);
  // What was written so far stands for the first `source_offset` bytes of
  // the file the lines are made from (for a file that asks to know).
  void MarkSource(uint64_t source_offset) {
    if (wants_marks_) file_->Mark(written_ + used_, source_offset);
  }
  void Close();  // flushes, then closes

 private:
  void Flush();
  void Append(const char* data, size_t n);  // into the buffer, which has room

  std::unique_ptr<WritableFile> owned_;
  WritableFile* file_;
  std::string path_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  uint64_t written_ = 0;  // bytes handed to the file so far
  bool wants_marks_;      // asked once: marks come after every line with "$"
};

// Writes the lines ahead that do not hold `byte` straight from the read
// buffer to `out`, each line end made `to` (kNone: as read), then reads the
// next line into `next` and its line end into `next_end`; that line may hold
// `byte`. False at the end of the file.
bool CopyLinesWithout(char byte, LineReader& in, LineWriter& out, LineEnd to, std::string* next,
                      LineEnd* next_end);

// The text after the last "\", "/" or ":"; the whole path when it has none.
std::string FileNamePart(const std::string& path);

}  // namespace quillet
