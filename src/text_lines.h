// Text-line conventions shared by the source, temporary and include files:
// a line ends at LF, CR LF or a lone CR; every line is written with CR LF.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace quillet {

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
  // The whole lines at the front of the buffer that come before the first
  // line holding `byte`, with their line ends; they count as read. Empty when
  // the next line holds `byte`, does not end inside the buffer, or the file
  // has ended: Next() then takes it. The view lasts until the next call.
  std::string_view TakeLinesWithout(char byte);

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
};

// Buffers output lines, each followed by CR LF; failures raise a RunError.
class LineWriter {
 public:
  LineWriter(std::unique_ptr<WritableFile> file, std::string path);
  // Writes to `file`, which the caller keeps and which must outlive the writer.
  LineWriter(WritableFile& file, std::string path);
  void WriteLine(const std::string& line);
  // Writes whole lines as read, each line end (LF, CR LF or lone CR) made
  // CR LF. `lines` ends with a line end; a CR at its end is a line end alone.
  void WriteLines(std::string_view lines);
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

// The text after the last "\", "/" or ":"; the whole path when it has none.
std::string FileNamePart(const std::string& path);

}  // namespace quillet
