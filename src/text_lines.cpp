// The line reader and writer, and the line-end rules.
#include "text_lines.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "run_error.h"

namespace quillet {
namespace {
constexpr size_t kBufferSize = size_t{64} * 1024;

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// Just past the last line end among the first `size` bytes; 0 when none.
size_t PastLastLineEnd(const char* text, size_t size) {
  while (size > 0 && !IsLineEnd(text[size - 1])) --size;
  return size;
}

// Writes the line end at `*p` as `To` and steps over it (both bytes of a
// CR LF). Returns the new end of the output.
template <LineEnd To>
char* ConvertLineEnd(const char** p, const char* end, char* out) {
  const char* at = *p;
  *p = at + ((*at == '\r' && at + 1 < end && at[1] == '\n') ? 2 : 1);
  if constexpr (To == LineEnd::kCrLf) {
    out[0] = '\r';
    out[1] = '\n';
    return out + 2;
  } else {
    out[0] = To == LineEnd::kLf ? '\n' : '\r';
    return out + 1;
  }
}

// Copies [p, end) to `out` with every line end made `To`, and returns the
// end of the output. `out` has room for twice the input (CR LF) or for the
// input (LF, CR).
template <LineEnd To>
char* CopyConverting(const char* p, const char* end, char* out) {
#if defined(__SSE2__)
  // Thirty-two bytes at a time: most of a line is copied without looking at
  // each byte. Each store has room, since what is left of the input is at
  // least thirty-two bytes and the output has room for as much (twice as
  // much for CR LF).
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  auto line_ends = [&](__m128i bytes) {
    return static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr))));
  };
  while (end - p >= 32) {
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), high);
    uint32_t ends = line_ends(low) | (line_ends(high) << 16);
    if (ends == 0) {
      p += 32;
      out += 32;
      continue;
    }
    int before = std::countr_zero(ends);
    p += before;
    out = ConvertLineEnd<To>(&p, end, out + before);
  }
#endif
  while (p < end) {
    if (IsLineEnd(*p)) {
      out = ConvertLineEnd<To>(&p, end, out);
    } else {
      *out++ = *p++;
    }
  }
  return out;
}

// The end of the first line in `text`, which ends with a whole line end.
LineEnd FirstEndIn(const char* text, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (text[i] == '\n') return LineEnd::kLf;
    if (text[i] == '\r') {
      return (i + 1 < size && text[i + 1] == '\n') ? LineEnd::kCrLf : LineEnd::kCr;
    }
  }
  return LineEnd::kNone;
}
}  // namespace

size_t FirstLineEndIn(std::string_view bytes) {
  const void* lf = std::memchr(bytes.data(), '\n', bytes.size());
  const size_t before_lf = lf == nullptr
                               ? bytes.size()
                               : static_cast<size_t>(static_cast<const char*>(lf) - bytes.data());
  const void* cr = std::memchr(bytes.data(), '\r', before_lf);
  if (cr != nullptr) return static_cast<size_t>(static_cast<const char*>(cr) - bytes.data());
  return lf == nullptr ? std::string_view::npos : before_lf;
}

std::string_view LineEndBytes(LineEnd end) {
  switch (end) {
    case LineEnd::kNone: return "";
    case LineEnd::kLf: return "\n";
    case LineEnd::kCrLf: return "\r\n";
    case LineEnd::kCr: return "\r";
  }
  return "";
}

OutputEnds EndsFor(LineEnds mode, LineEnd read_end, LineEnd first_end) {
  switch (mode) {
    case LineEnds::kCrLf: return {LineEnd::kCrLf, LineEnd::kCrLf};
    case LineEnds::kLf: return {LineEnd::kLf, LineEnd::kLf};
    case LineEnds::kKeep: break;
  }
  if (read_end != LineEnd::kNone) return {read_end, read_end};
  return {first_end == LineEnd::kNone ? LineEnd::kLf : first_end, LineEnd::kNone};
}

LineEnd CopiedEndFor(LineEnds mode) {
  switch (mode) {
    case LineEnds::kCrLf: return LineEnd::kCrLf;
    case LineEnds::kLf: return LineEnd::kLf;
    case LineEnds::kKeep: break;
  }
  return LineEnd::kNone;
}

namespace {

// Cuts `bytes` into lines, each with its line end when `with_ends`.
std::vector<std::string> SplitLines(std::string_view bytes, bool with_ends) {
  std::vector<std::string> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < bytes.size()) {
    char c = bytes[i];
    if (c != '\n' && c != '\r') {
      ++i;
      continue;
    }
    const size_t text_end = i;
    i += (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
    lines.emplace_back(bytes.substr(start, (with_ends ? i : text_end) - start));
    start = i;
  }
  if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
  return lines;
}

}  // namespace

std::vector<std::string> SplitTextLines(const std::string& bytes) {
  return SplitLines(bytes, false);
}

std::vector<std::string> SplitKeepingLineEnds(std::string_view bytes) {
  return SplitLines(bytes, true);
}

LineReader::LineReader(std::unique_ptr<SequentialFile> file, std::string path, uint32_t read_site)
    : LineReader(*file, std::move(path), read_site) {
  owned_ = std::move(file);
}

LineReader::LineReader(SequentialFile& file, std::string path, uint32_t read_site)
    : file_(&file),
      path_(std::move(path)),
      read_site_(read_site),
      // Not zero-filled: every byte used is read first.
      buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}

bool LineReader::Fill() {
  if (eof_) return false;
  size_t got = 0;
  if (int err = file_->Read(buffer_.get(), kBufferSize, &got)) {
    RaiseFileError(read_site_, err, path_);
  }
  before_buffer_ += end_;
  pos_ = 0;
  end_ = got;
  eof_ = got == 0;
  return !eof_;
}

bool LineReader::Next(std::string* line, LineEnd* end) {
  line->clear();
  *end = LineEnd::kNone;
  bool any = false;  // a byte of this line, or its end, has been seen
  for (;;) {
    if (pos_ == end_ && !Fill()) return any;  // a last line without a line end
    any = true;
    const char* begin = buffer_.get() + pos_;
    size_t avail = end_ - pos_;
    const char* stop = static_cast<const char*>(std::memchr(begin, '\n', avail));
    const char* cr =
        static_cast<const char*>(std::memchr(begin, '\r', stop ? stop - begin : avail));
    if (cr != nullptr) stop = cr;
    if (stop == nullptr) {
      line->append(begin, avail);
      pos_ = end_;
      continue;
    }
    line->append(begin, stop - begin);
    pos_ += (stop - begin) + 1;
    *end = *stop == '\n' ? LineEnd::kLf : LineEnd::kCr;
    // A CR followed by LF ends one line, even when the LF is in the next buffer.
    if (*end == LineEnd::kCr && (pos_ < end_ || Fill()) && buffer_[pos_] == '\n') {
      ++pos_;
      *end = LineEnd::kCrLf;
    }
    if (first_end_ == LineEnd::kNone) first_end_ = *end;
    return true;
  }
}

std::string_view LineReader::TakeLinesWithout(char byte, std::string_view prefix) {
  if (pos_ == end_ && !Fill()) return {};
  const char* begin = buffer_.get() + pos_;
  const size_t avail = end_ - pos_;
  const void* hit = std::memchr(begin, byte, avail);
  size_t size = PastLastLineEnd(begin, hit ? static_cast<const char*>(hit) - begin : avail);
  // A CR as the last byte read may be the first half of a CR LF.
  if (size == avail && begin[size - 1] == '\r') size = PastLastLineEnd(begin, size - 1);
  // The first line, among those, that starts with the prefix ends them.
  const std::string_view bytes(begin, avail);
  for (size_t at = 0; !prefix.empty() && at < size; ++at) {
    at = bytes.find(prefix[0], at);
    if (at >= size) break;
    if ((at == 0 || IsLineEnd(begin[at - 1])) && bytes.substr(at).starts_with(prefix)) {
      size = at;
      break;
    }
  }
  pos_ += size;
  if (first_end_ == LineEnd::kNone && size > 0) first_end_ = FirstEndIn(begin, size);
  return {begin, size};
}

std::string_view LineReader::TakeLinesWithout(char byte) { return TakeLinesWithout(byte, {}); }

std::string_view LineReader::Peek() {
  if (pos_ == end_) Fill();
  return {buffer_.get() + pos_, end_ - pos_};
}

bool LineReader::RestHolds(std::string_view needle) {
  std::string_view unread(buffer_.get() + pos_, end_ - pos_);
  if (unread.find(needle) != std::string_view::npos) return true;
  if (eof_) return false;
  // The bytes beyond the buffer are read ahead, a window at a time; each
  // window starts with the end of the one before, for a needle across both.
  // Most files end in the buffer: a first small read tells, without a window.
  const size_t keep = needle.size() - 1;
  uint64_t offset = before_buffer_ + end_;
  char first[256];
  size_t got = 0;
  int err = file_->ReadAhead(offset, first, sizeof first, &got);
  if (err == ESPIPE) return true;
  if (err != 0) RaiseFileError(read_site_, err, path_);
  if (got == 0) return false;
  std::string window(unread.substr(unread.size() - std::min(unread.size(), keep)));
  window.append(first, got);
  offset += got;
  for (;;) {
    if (window.find(needle) != std::string::npos) return true;
    window.erase(0, window.size() - std::min(window.size(), keep));
    const size_t kept = window.size();
    window.resize(kept + kBufferSize);
    err = file_->ReadAhead(offset, window.data() + kept, kBufferSize, &got);
    if (err == ESPIPE) return true;
    if (err != 0) RaiseFileError(read_site_, err, path_);
    if (got == 0) return false;
    window.resize(kept + got);
    offset += got;
  }
}

namespace {
// Cuts bytes that come in pieces into lines. A line cut by a piece's end
// waits for the next piece, and so does a CR there, which may be the first
// half of a CR LF.
class AheadLines {
 public:
  explicit AheadLines(const LineReader::LineVisitor& visit) : visit_(visit) {}
  // False once the visitor asked to stop.
  bool Take(std::string_view bytes) {
    if (!partial_.empty() && partial_.back() == '\r' && !bytes.empty()) {
      partial_.pop_back();
      const bool crlf = bytes[0] == '\n';
      if (!Visit({}, crlf ? LineEnd::kCrLf : LineEnd::kCr)) return false;
      if (crlf) bytes.remove_prefix(1);
    }
    while (!bytes.empty()) {
      const size_t stop = FirstLineEndIn(bytes);
      if (stop == std::string_view::npos || (bytes[stop] == '\r' && stop + 1 == bytes.size())) {
        partial_.append(bytes);
        return true;
      }
      const bool crlf = bytes[stop] == '\r' && bytes[stop + 1] == '\n';
      const LineEnd end = crlf ? LineEnd::kCrLf : bytes[stop] == '\n' ? LineEnd::kLf : LineEnd::kCr;
      if (!Visit(bytes.substr(0, stop), end)) return false;
      bytes.remove_prefix(stop + (crlf ? 2 : 1));
    }
    return true;
  }
  void End() {
    if (partial_.empty()) return;
    if (partial_.back() == '\r') {
      partial_.pop_back();
      Visit({}, LineEnd::kCr);
    } else {
      Visit({}, LineEnd::kNone);
    }
  }

 private:
  bool Visit(std::string_view rest, LineEnd end) {
    if (partial_.empty()) return visit_(rest, end);
    partial_.append(rest);
    const bool more = visit_(partial_, end);
    partial_.clear();
    return more;
  }

  const LineReader::LineVisitor& visit_;
  std::string partial_;
};
}  // namespace

bool LineReader::VisitLinesAhead(const LineVisitor& visit) {
  AheadLines lines(visit);
  if (!lines.Take(Peek())) return true;
  if (!eof_) {
    std::string window(kBufferSize, '\0');
    for (uint64_t offset = before_buffer_ + end_;;) {
      size_t got = 0;
      const int err = file_->ReadAhead(offset, window.data(), window.size(), &got);
      if (err == ESPIPE) return false;
      if (err != 0) RaiseFileError(read_site_, err, path_);
      if (got == 0) break;
      if (!lines.Take({window.data(), got})) return true;
      offset += got;
    }
  }
  lines.End();
  return true;
}

LineWriter::LineWriter(std::unique_ptr<WritableFile> file, std::string path)
    : LineWriter(*file, std::move(path)) {
  owned_ = std::move(file);
}

LineWriter::LineWriter(WritableFile& file, std::string path)
    : file_(&file),
      path_(std::move(path)),
      buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)),
      wants_marks_(file.WantsMarks()) {}

void LineWriter::Append(const char* data, size_t n) {
  std::memcpy(buffer_.get() + used_, data, n);
  used_ += n;
}

void LineWriter::WriteLine(std::string_view line, LineEnd end) {
  std::string_view end_bytes = LineEndBytes(end);
  if (used_ + line.size() + end_bytes.size() > kBufferSize) {
    Flush();
    if (line.size() + end_bytes.size() > kBufferSize) {
      // A long line goes out directly instead of growing the buffer.
      if (int err = file_->Append(line.data(), line.size())) {
        RaiseFileError(kSiteTempWrite, err, path_);
      }
      written_ += line.size();
      Append(end_bytes.data(), end_bytes.size());
      return;
    }
  }
  Append(line.data(), line.size());
  Append(end_bytes.data(), end_bytes.size());
}

void LineWriter::WriteLines(std::string_view lines, LineEnd to) {
  // Each byte read becomes at most two bytes written (one but for CR LF); a
  // piece never ends between the CR and the LF of one line end.
  constexpr size_t kLeastRoom = 64;
  const size_t growth = to == LineEnd::kCrLf ? 2 : 1;
  while (!lines.empty()) {
    if (kBufferSize - used_ < kLeastRoom) Flush();
    size_t take = std::min(lines.size(), (kBufferSize - used_) / growth);
    if (take < lines.size() && lines[take - 1] == '\r' && lines[take] == '\n') --take;
    char* out = buffer_.get() + used_;
    const char* from = lines.data();
    switch (to) {
      case LineEnd::kCrLf:
        used_ += CopyConverting<LineEnd::kCrLf>(from, from + take, out) - out;
        break;
      case LineEnd::kLf: used_ += CopyConverting<LineEnd::kLf>(from, from + take, out) - out; break;
      case LineEnd::kCr: used_ += CopyConverting<LineEnd::kCr>(from, from + take, out) - out; break;
      case LineEnd::kNone: Append(from, take); break;
    }
    lines.remove_prefix(take);
  }
}

void LineWriter::Flush() {
  if (used_ == 0) return;
  if (int err = file_->Append(buffer_.get(), used_)) {
    RaiseFileError(kSiteTempWrite, err, path_);
  }
  written_ += used_;
  used_ = 0;
}

void LineWriter::Close() {
  Flush();
  if (int err = file_->Close()) RaiseFileError(kSiteTempClose, err, path_);
}

bool CopyLinesWithout(char byte, LineReader& in, LineWriter& out, LineEnd to, std::string* next,
                      LineEnd* next_end) {
  for (std::string_view lines; !(lines = in.TakeLinesWithout(byte)).empty();) {
    out.WriteLines(lines, to);
  }
  return in.Next(next, next_end);
}

std::string FileNamePart(const std::string& path) {
  size_t sep = path.find_last_of("\\/:");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

}  // namespace quillet
