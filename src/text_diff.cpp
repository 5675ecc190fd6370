#include "text_diff.h"

#include <algorithm>
#include <cstring>

namespace quillet {
namespace {
constexpr size_t kReadChunk = size_t{64} * 1024;
}  // namespace

void LinePosition::Advance(std::string_view bytes) {
  if (bytes.empty()) return;
  line += static_cast<uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  at_start = bytes.back() == '\n';
}

int SourceBytes::Next(size_t n, std::string* bytes) {
  if (int err = Peek(offset_, n, bytes)) return err;
  offset_ += bytes->size();
  return 0;
}

int SourceBytes::Peek(uint64_t at, size_t n, std::string* bytes) {
  bytes->resize(n);
  size_t got = 0;
  if (int err = platform_.ReadAt(fd_, bytes->data(), n, at, &got)) return err;
  bytes->resize(got);
  return 0;
}

std::string HunkRange(uint64_t begin, uint64_t end) {
  if (end == begin + 1) return std::to_string(begin);
  if (end == begin) return std::to_string(begin - 1) + ",0";
  return std::to_string(begin) + "," + std::to_string(end - begin);
}

// ---- Pass one --------------------------------------------------------------

void ChangeFinder::Mark(uint64_t output_offset, uint64_t source_offset) {
  marks_.push_back({output_offset, source_offset});
  if (error_ == 0) error_ = TakeMarkedPieces();
}

int ChangeFinder::Append(const char* data, size_t n) {
  unmarked_.append(data, n);
  if (error_ == 0) error_ = TakeMarkedPieces();
  return error_;
}

// The marks come before the bytes they close reach the file (the writer
// buffers them): a piece is taken once all of its bytes are here.
int ChangeFinder::TakeMarkedPieces() {
  while (!marks_.empty() && marks_.front().output_offset <= taken_ + unmarked_.size()) {
    PendingMark mark = marks_.front();
    marks_.pop_front();
    if (int err = TakePiece(mark.output_offset - taken_, mark.source_offset - source_.offset())) {
      return err;
    }
  }
  return 0;
}

// The source's side is read and compared a chunk at a time, so that a long
// line is not held twice.
int ChangeFinder::TakePiece(uint64_t new_size, uint64_t old_size) {
  std::string_view new_bytes(unmarked_.data(), static_cast<size_t>(new_size));
  LinePosition old_after = old_;
  bool same = new_size == old_size;
  std::string chunk;
  for (uint64_t done = 0; done < old_size; done += chunk.size()) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(old_size - done, kReadChunk));
    if (int err = source_.Next(want, &chunk)) return err;
    if (chunk.empty()) break;  // shortened meanwhile
    old_after.Advance(chunk);
    same = same && new_bytes.substr(static_cast<size_t>(done), chunk.size()) == chunk;
  }
  if (same) {
    Unchanged(new_bytes);
  } else {
    Changed(old_after, new_bytes);
  }
  unmarked_.erase(0, static_cast<size_t>(new_size));
  taken_ += new_size;
  return 0;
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
  old_.Advance(bytes);
  new_.Advance(bytes);
}

// A run begins with the line each text is in; the source's side ends at
// `old_after`.
void ChangeFinder::Changed(const LinePosition& old_after, std::string_view new_bytes) {
  if (!open_) {
    open_ = true;
    run_.old_begin = old_.line;
    run_.new_begin = new_.line;
  }
  old_ = old_after;
  new_.Advance(new_bytes);
}

void ChangeFinder::CloseRun() {
  run_.old_end = old_.LinesSoFar() + 1;
  run_.new_end = new_.LinesSoFar() + 1;
  changes_.push_back(run_);
  open_ = false;
}

// What follows the last mark stands for the rest of the source.
int ChangeFinder::Close() {
  if (error_ != 0) return error_;
  if (int err = TakeMarkedPieces()) return err;
  uint64_t rest = 0;
  std::string chunk;
  for (uint64_t at = source_.offset();; at += chunk.size(), rest += chunk.size()) {
    if (int err = source_.Peek(at, kReadChunk, &chunk)) return err;
    if (chunk.empty()) break;
  }
  if (int err = TakePiece(unmarked_.size(), rest)) return err;
  if (open_) CloseRun();
  return 0;
}

// ---- Pass two --------------------------------------------------------------

HunkWriter::HunkWriter(Platform& platform, int source_fd, const ChangeFinder& found,
                       std::string old_name, std::string new_name, Sink sink, uint64_t context)
    : source_(platform, source_fd),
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
