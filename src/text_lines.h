// Text-line conventions shared by the source, temporary and include files:
// a line ends at LF, CR LF or a lone CR; a line is written with CR LF unless
// the caller names another line end.
#pragma once

#include <cstdint>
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
};

// What lines are written to.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual int Append(const char* data, size_t n) = 0;
  virtual int Close() = 0;
};

// The line end a line was read with; kNone for a last line that has none.
enum class LineEnd : uint8_t { kNone, kLf, kCrLf, kCr };
// "", LF, CR LF or CR.
std::string_view LineEndBytes(LineEnd end);

// What the line ends of lines copied whole become.
enum class CopiedEnds : uint8_t { kCrLf, kLf, kCr, kAsRead };
// Every line end made `end`, which is not kNone.
CopiedEnds CopiedEndsOf(LineEnd end);

// Splits bytes into lines; a line end at the very end starts no further line.
std::vector<std::string> SplitTextLines(const std::string& bytes);

// Streams lines from a file, one buffer at a time, whatever their length.
class LineReader {
 public:
  LineReader(std::unique_ptr<SequentialFile> file, std::string path, uint32_t read_site);
  // Reads `file`, which the caller keeps and which must outlive the reader.
  LineReader(SequentialFile& file, std::string path, uint32_t read_site);
  // False at the end of the file; a read failure raises a RunError.
  bool Next(std::string* line);
  // The same, with the line end the line was read with in `end`.
  bool Next(std::string* line, LineEnd* end);
  // The whole lines at the front of the buffer that come before the first
  // line holding `byte`, with their line ends; they count as read. Empty when
  // the next line holds `byte`, does not end inside the buffer, or the file
  // has ended: Next() then takes it. The view lasts until the next call.
  std::string_view TakeLinesWithout(char byte);
  // The line end of the first line read so far, whichever way it was taken;
  // kNone while no line end has been read.
  LineEnd FirstLineEnd() const { return first_end_; }

 private:
  bool Fill();  // false at end of file

  std::unique_ptr<SequentialFile> owned_;
  SequentialFile* file_;
  std::string path_;
  uint32_t read_site_;
  std::unique_ptr<char[]> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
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
  void WriteLine(const std::string& line) { WriteLine(line, LineEnd::kCrLf); }
  // The line's bytes, then `end` (nothing for kNone).
  void WriteLine(std::string_view line, LineEnd end);
  // Writes whole lines as read, each line end (LF, CR LF or lone CR) made
  // CR LF, or as `ends` says. `lines` ends with a line end; a CR at its end
  // is a line end alone.
  void WriteLines(std::string_view lines) { WriteLines(lines, CopiedEnds::kCrLf); }
  void WriteLines(std::string_view lines, CopiedEnds ends);
  void Close();  // flushes, then closes

 private:
  void Flush();
  void Append(const char* data, size_t n);  // into the buffer, which has room

  std::unique_ptr<WritableFile> owned_;
  WritableFile* file_;
  std::string path_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
};

// Writes the lines ahead that do not hold `byte` straight from the read
// buffer to `out`, each line end made CR LF, then reads the next line into
// `next`; that line may hold `byte`. False at the end of the file.
bool CopyLinesWithout(char byte, LineReader& in, LineWriter& out, std::string* next);
// The same with the copied line ends as `ends` says, and the line end of
// `next` in `next_end`.
bool CopyLinesWithout(char byte, LineReader& in, LineWriter& out, CopiedEnds ends,
                      std::string* next, LineEnd* next_end);

// The text after the last "\", "/" or ":"; the whole path when it has none.
std::string FileNamePart(const std::string& path);

}  // namespace quillet
