// The changed lines of a file found in one pass, and their hunks written in a second.
#include "text_diff.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet {
namespace {
constexpr size_t kReadChunk = size_t{64} * 1024;
}  // namespace

uint64_t CountLineFeeds(std::string_view bytes) {
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  uint64_t count = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: a tree that would not change is counted, not
  // only read.
  const __m128i lf = _mm_set1_epi8('\n');
  for (; end - p >= 16; p += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    count += static_cast<uint64_t>(
        std::popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)))));
  }
#endif
  for (; p < end; ++p) count += *p == '\n';
  return count;
}

void LinePosition::Advance(std::string_view bytes) { Advance(CountLineFeeds(bytes), bytes); }

void LinePosition::Advance(uint64_t lines, std::string_view bytes) {
  if (bytes.empty()) return;
  line += lines;
  at_start = bytes.back() == '\n';
}

int SourceBytes::Read(char* buf, size_t n, size_t* got) {
  if (int err = file_.ReadAt(buf, n, offset_, got)) return err;
  offset_ += *got;
  return 0;
}

int SourceBytes::Next(size_t n, std::string* bytes) {
  bytes->resize(n);
  size_t got = 0;
  if (int err = Read(bytes->data(), n, &got)) return err;
  bytes->resize(got);
  return 0;
}

std::string HunkRange(uint64_t begin, uint64_t end) {
  if (end == begin + 1) return std::to_string(begin);
  if (end == begin) return std::to_string(begin - 1) + ",0";
  return std::to_string(begin) + "," + std::to_string(end - begin);
}

// ---- Pass one --------------------------------------------------------------

int ChangeFinder::Reader::Read(char* buf, size_t n, size_t* got) {
  int err = file_.Read(buf, n, got);
  if (err == 0) finder_->read_.append(buf, *got);
  return err;
}

void ChangeFinder::Mark(uint64_t output_offset, uint64_t source_offset) {
  marks_.push_back({output_offset, source_offset});
  TakeMarkedPieces();
}

int ChangeFinder::Append(const char* data, size_t n) {
  unmarked_.append(data, n);
  TakeMarkedPieces();
  return 0;
}

// The marks come before the bytes they close reach the file (the writer
// buffers them): a piece is taken once all of its bytes are here.
void ChangeFinder::TakeMarkedPieces() {
  while (!marks_.empty() && marks_.front().output_offset <= taken_ + unmarked_.size()) {
    PendingMark mark = marks_.front();
    marks_.pop_front();
    TakePiece(mark.output_offset - taken_, mark.source_offset - compared_);
  }
}

// The engine has read the source bytes of every mark, so they are at hand.
void ChangeFinder::TakePiece(uint64_t new_size, uint64_t old_size) {
  std::string_view new_bytes(unmarked_.data(), static_cast<size_t>(new_size));
  std::string_view old_bytes =
      std::string_view(read_).substr(read_at_, static_cast<size_t>(old_size));
  if (new_bytes == old_bytes) {
    Unchanged(new_bytes);
  } else {
    Changed(old_bytes, new_bytes);
  }
  read_at_ += old_bytes.size();
  compared_ += old_bytes.size();
  unmarked_.erase(0, static_cast<size_t>(new_size));
  taken_ += new_size;
  // What is compared goes, once it is the larger part.
  if (read_at_ > kReadChunk && read_at_ * 2 > read_.size()) {
    read_.erase(0, read_at_);
    read_at_ = 0;
  }
}

// Bytes both texts share end a run of changed lines at the first point where
// both are at the start of a line.
void ChangeFinder::Unchanged(std::string_view bytes) {
  if (open_ && !(old_.at_start && new_.at_start)) {
    size_t lf = bytes.find('\n');
    std::string_view head = bytes.substr(0, lf == std::string_view::npos ? bytes.size() : lf + 1);
    old_.Advance(head);
    new_.Advance(head);
    bytes.remove_prefix(head.size());
    if (lf == std::string_view::npos) return;
  }
  if (open_) CloseRun();
  uint64_t lines = CountLineFeeds(bytes);
  old_.Advance(lines, bytes);
  new_.Advance(lines, bytes);
}

// A run begins with the line each text is in.
void ChangeFinder::Changed(std::string_view old_bytes, std::string_view new_bytes) {
  if (!open_) {
    open_ = true;
    run_.old_begin = old_.line;
    run_.new_begin = new_.line;
  }
  old_.Advance(old_bytes);
  new_.Advance(new_bytes);
}

void ChangeFinder::CloseRun() {
  run_.old_end = old_.LinesSoFar() + 1;
  run_.new_end = new_.LinesSoFar() + 1;
  changes_.push_back(run_);
  open_ = false;
}

// What follows the last mark stands for the rest of the source, which the
// engine has read to its end.
int ChangeFinder::Close() {
  TakeMarkedPieces();
  TakePiece(unmarked_.size(), read_.size() - read_at_);
  if (open_) CloseRun();
  return 0;
}

// ---- Pass two --------------------------------------------------------------

HunkWriter::HunkWriter(InputFile& source, const ChangeFinder& found, std::string old_name,
                       std::string new_name, Sink sink, uint64_t context)
    : source_(source),
      old_name_(std::move(old_name)),
      new_name_(std::move(new_name)),
      sink_(std::move(sink)),
      context_(context),
      changes_(found.changes()),
      old_total_(found.old_lines()),
      new_total_(found.new_lines()) {
  PlanHunks();
}

// Changes closer than twice the context share a hunk.
void HunkWriter::PlanHunks() {
  for (size_t i = 0; i < changes_.size(); ++i) {
    const ChangedLines& c = changes_[i];
    if (hunks_.empty() || c.old_begin - changes_[hunks_.back().last].old_end > 2 * context_) {
      uint64_t before = std::min(context_, c.old_begin - 1);
      hunks_.push_back({i, i, c.old_begin - before, 0, c.new_begin - before, 0});
    }
    hunks_.back().last = i;
    hunk_of_.push_back(hunks_.size() - 1);
  }
  for (Hunk& h : hunks_) {
    const ChangedLines& last = changes_[h.last];
    uint64_t after = std::min(context_, old_total_ + 1 - last.old_end);
    h.old_end = last.old_end + after;
    h.new_end = last.new_end + after;
  }
}

int HunkWriter::Emit(std::string_view bytes) {
  if (error_ == 0 && !bytes.empty()) error_ = sink_(bytes);
  return error_;
}

int HunkWriter::NoNewlineAtEnd() { return Emit("\n\\ No newline at end of file\n"); }

int HunkWriter::Append(const char* data, size_t n) {
  while (n > 0 && error_ == 0) {
    if (new_.at_start) StartLine();
    const void* lf = std::memchr(data, '\n', n);
    size_t size = lf == nullptr ? n : static_cast<size_t>(static_cast<const char*>(lf) - data) + 1;
    if (line_is_added_) Emit({data, size});
    new_.Advance({data, size});
    data += size;
    n -= size;
  }
  return error_;
}

// A line of the new text begins: the changes before it are written out, and
// it is a "+" line when a change holds it.
int HunkWriter::StartLine() {
  const uint64_t line = new_.line;
  line_is_added_ = false;
  while (next_ < changes_.size() && error_ == 0) {
    const ChangedLines& c = changes_[next_];
    if (c.new_end <= line) {
      if (!begun_) BeginChange(next_);
      EndChange(next_);
      ++next_;
      begun_ = false;
      continue;
    }
    if (c.new_begin <= line) {
      if (!begun_) BeginChange(next_);
      begun_ = true;
      line_is_added_ = true;
      Emit("+");
    }
    break;
  }
  return error_;
}

// The header of the file and of the hunk where they are due, the context
// before the change and its removed lines.
int HunkWriter::BeginChange(size_t index) {
  const ChangedLines& c = changes_[index];
  const Hunk& h = hunks_[hunk_of_[index]];
  if (index == h.first) {
    if (!header_written_) {
      Emit("--- " + old_name_ + "\n+++ " + new_name_ + "\n");
      header_written_ = true;
    }
    SkipOldLines(h.old_begin);
    Emit("@@ -" + HunkRange(h.old_begin, h.old_end) + " +" + HunkRange(h.new_begin, h.new_end) +
         " @@\n");
  }
  CopyOldLines(c.old_begin, ' ');
  return CopyOldLines(c.old_end, '-');
}

int HunkWriter::EndChange(size_t index) {
  const Hunk& h = hunks_[hunk_of_[index]];
  if (index == h.last) return CopyOldLines(h.old_end, ' ');
  return error_;
}

int HunkWriter::CopyOldLines(uint64_t end, char prefix) {
  while (old_line_ < end && error_ == 0) OldLine(prefix, false);
  return error_;
}

int HunkWriter::SkipOldLines(uint64_t end) {
  while (old_line_ < end && error_ == 0) OldLine(0, true);
  return error_;
}

// One source line, up to its LF, read piece by piece whatever its length.
int HunkWriter::OldLine(char prefix, bool skip) {
  if (!skip) Emit(std::string_view(&prefix, 1));
  for (;;) {
    if (old_at_ == old_buffer_.size()) {
      old_at_ = 0;
      if (int err = source_.Next(kReadChunk, &old_buffer_)) return error_ = err;
      if (old_buffer_.empty()) {
        ++old_line_;
        return skip ? error_ : NoNewlineAtEnd();
      }
    }
    std::string_view rest = std::string_view(old_buffer_).substr(old_at_);
    size_t lf = rest.find('\n');
    size_t size = lf == std::string_view::npos ? rest.size() : lf + 1;
    if (!skip) Emit(rest.substr(0, size));
    old_at_ += size;
    if (lf != std::string_view::npos) {
      ++old_line_;
      return error_;
    }
  }
}

int HunkWriter::Close() {
  if (!new_.at_start && line_is_added_) NoNewlineAtEnd();
  // The changes after the last line of the new text: lines removed at the end.
  new_.line = new_total_ + 1;
  new_.at_start = true;
  StartLine();
  return error_;
}

}  // namespace quillet
