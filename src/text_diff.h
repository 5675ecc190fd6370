// A unified diff of one file against the new text the engine writes for it,
// without a general diff algorithm: the engine says which source bytes each
// piece of new text stands for, so the changed lines are found in one pass,
// and a second run of the engine writes them out. Lines of the diff end at
// LF, as patch counts them; a lone CR is a byte inside a line.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "text_lines.h"

namespace quillet {

// Lines [old_begin, old_end) of the source became lines [new_begin,
// new_end) of the new text; lines count from 1.
struct ChangedLines {
  uint64_t old_begin;
  uint64_t old_end;
  uint64_t new_begin;
  uint64_t new_end;
};

// Where a text stands, line by line.
struct LinePosition {
  uint64_t line = 1;     // the line the next byte belongs to
  bool at_start = true;  // the next byte starts that line
  void Advance(std::string_view bytes);
  // The same for `lines` more line ends, `bytes` ending as they do.
  void Advance(uint64_t lines, std::string_view bytes);
  // The number of lines up to here, a line begun but not ended included.
  uint64_t LinesSoFar() const { return at_start ? line - 1 : line; }
};

// Bytes of the source read in order from its start, at offsets of `file`
// without moving its position.
class SourceBytes : public SequentialFile {
 public:
  explicit SourceBytes(InputFile& file) : file_(file) {}
  int Read(char* buf, size_t n, size_t* got) override;
  int ReadAhead(uint64_t offset, char* buf, size_t n, size_t* got) override {
    return file_.ReadAt(buf, n, offset, got);
  }
  // Up to `n` bytes from where the last call ended; fewer only at the end.
  int Next(size_t n, std::string* bytes);

 private:
  InputFile& file_;
  uint64_t offset_ = 0;
};

// Pass one: reads the source for the engine, takes the new text and the
// marks of the engine, compares each marked piece with the source bytes it
// stands for, and keeps the lines that differ. Memory: the source bytes and
// the new text not yet compared, and the runs found.
class ChangeFinder : public NewText {
 public:
  explicit ChangeFinder(InputFile& source) : source_(this, source) {}
  // The source, for the engine to read from its start.
  SequentialFile& Source() { return source_; }
  int Append(const char* data, size_t n) override;
  int Close() override;
  bool WantsMarks() const override { return true; }
  void Mark(uint64_t output_offset, uint64_t source_offset) override;

  // Valid after Close.
  const std::vector<ChangedLines>& changes() const { return changes_; }
  uint64_t old_lines() const { return old_.LinesSoFar(); }
  uint64_t new_lines() const { return new_.LinesSoFar(); }

 private:
  // Keeps what the engine reads until it is compared.
  class Reader : public SequentialFile {
   public:
    Reader(ChangeFinder* finder, InputFile& file) : finder_(finder), file_(file) {}
    int Read(char* buf, size_t n, size_t* got) override;
    int ReadAhead(uint64_t offset, char* buf, size_t n, size_t* got) override {
      return file_.ReadAt(buf, n, offset, got);
    }

   private:
    ChangeFinder* finder_;
    InputFile& file_;
  };
  struct PendingMark {
    uint64_t output_offset;
    uint64_t source_offset;
  };
  void TakeMarkedPieces();
  void TakePiece(uint64_t new_size, uint64_t old_size);
  void Unchanged(std::string_view bytes);
  void Changed(std::string_view old_bytes, std::string_view new_bytes);
  void CloseRun();

  Reader source_;
  std::string read_;  // source bytes read, compared up to read_at_
  size_t read_at_ = 0;
  uint64_t compared_ = 0;  // bytes of the source compared
  std::deque<PendingMark> marks_;
  std::string unmarked_;  // new text after the last piece taken
  uint64_t taken_ = 0;    // bytes of new text in pieces taken
  LinePosition old_;
  LinePosition new_;
  bool open_ = false;  // a run of changed lines has begun and not ended
  ChangedLines run_{};
  std::vector<ChangedLines> changes_;
};

// Pass two: takes the same new text again and writes the hunks of the
// changes found, with `context` lines around each, the removed and the
// context lines read from the source.
class HunkWriter : public NewText {
 public:
  using Sink = std::function<int(std::string_view)>;
  HunkWriter(InputFile& source, const ChangeFinder& found, std::string old_name,
             std::string new_name, Sink sink, uint64_t context = 3);
  int Append(const char* data, size_t n) override;
  int Close() override;

 private:
  struct Hunk {
    size_t first;  // index of its first change
    size_t last;   // and of its last
    uint64_t old_begin, old_end, new_begin, new_end;
  };
  void PlanHunks();
  int StartLine();
  int BeginChange(size_t index);
  int EndChange(size_t index);
  int CopyOldLines(uint64_t end, char prefix);
  int SkipOldLines(uint64_t end);
  int OldLine(char prefix, bool skip);
  int Emit(std::string_view bytes);
  int NoNewlineAtEnd();

  SourceBytes source_;
  std::string old_name_;
  std::string new_name_;
  Sink sink_;
  uint64_t context_;
  std::vector<ChangedLines> changes_;
  std::vector<Hunk> hunks_;
  std::vector<size_t> hunk_of_;  // of each change
  uint64_t old_total_;
  uint64_t new_total_;
  bool header_written_ = false;

  size_t next_ = 0;             // the change the new text is at or before
  bool begun_ = false;          // its old side and header are written
  LinePosition new_;            // in the new text
  bool line_is_added_ = false;  // the line in progress is a "+" line
  uint64_t old_line_ = 1;       // the next source line to read
  std::string old_buffer_;      // source bytes read, used up to old_at_
  size_t old_at_ = 0;
  int error_ = 0;
};

// How many LF bytes `bytes` holds.
uint64_t CountLineFeeds(std::string_view bytes);

// The hunk header's range: "start,count", or "start" for one line; an empty
// range starts at the line before it.
std::string HunkRange(uint64_t begin, uint64_t end);

}  // namespace quillet
